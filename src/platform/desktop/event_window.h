#pragma once

#include <QWidget>

// A top-level window whose resizes and close requests become events of the program's own loops.
// A close request does not close the window: the loop that owns it decides.
class EventWindow : public QWidget {
    Q_OBJECT
  public:
    explicit EventWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);

    // Closes the window for good, without posting a close request.
    void closeByProgram();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    bool closingByProgram_ = false;
};

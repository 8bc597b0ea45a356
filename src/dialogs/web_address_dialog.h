#pragma once

#include <QMetaObject>
#include <QString>
#include <vector>

#include "binding/grid_table.h"
#include "dialogs/dialog_frame.h"

class BrowserPage;
class QLineEdit;
class QShortcut;
class QWebEngineView;
struct Event;

// Browses from the address in a URL cell; the address reached can be taken into the cell.
void webAddressDialog(GridTable& grid, int row, int column);

// One open web address dialog, answered one event at a time; webAddressDialog runs it to its end.
class WebAddressDialog {
  public:
    WebAddressDialog(GridTable& grid, int row, int column);
    ~WebAddressDialog();
    WebAddressDialog(const WebAddressDialog&) = delete;
    WebAddressDialog& operator=(const WebAddressDialog&) = delete;

    // Answers one event; false once the dialog has ended and its closing steps have run.
    bool answer(const Event& event);
    bool isOpen() const { return open_; }

    EventWindow* window() const { return frame_.window(); }
    QWebEngineView* view() const { return view_; }
    BrowserPage* page() const { return page_; }
    QLineEdit* addressField() const { return addressField_; }

  private:
    void layout();
    void enterAddress();
    void showAddress(const QString& address);
    void finish();

    GridTable& grid_;
    int row_;
    int column_;
    DialogFrame frame_;
    QWebEngineView* view_;
    BrowserPage* page_;
    QLineEdit* addressField_;
    std::vector<QMetaObject::Connection> connections_;
    bool open_ = true;
};

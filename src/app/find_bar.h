#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

// The find bar at the bottom of the main window: the text looked for, the column it is looked
// for in ("Alle Spalten" or one), and a note on the last search. Changes are posted as FindEdited
// events; Return asks for the next match (CMD_FIND_NEXT), Escape closes the bar (CMD_FIND_CLOSE).
class FindBar : public QWidget {
    Q_OBJECT
  public:
    explicit FindBar(QWidget* parent = nullptr);

    QString text() const;
    // The column looked in, -1 for all.
    int column() const;
    void setColumnNames(const QStringList& names);
    void setColumn(int column);
    // The note beside the field; with `missing` the field turns red.
    void showNote(const QString& note, bool missing);
    QLineEdit* field() const { return field_; }
    void setVisible(bool visible) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* field_;
    QComboBox* columns_;
    QLabel* note_;
};

#pragma once

#include <QHeaderView>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

// The grid's column titles with a row of filter fields under them, one per column, hidden until
// switched on. A column with choices gets a drop-down of them, the others a text field. Every
// change of a field is posted as a FilterEdited event with the field's column.
class FilterHeader : public QHeaderView {
    Q_OBJECT
  public:
    explicit FilterHeader(QWidget* parent = nullptr);

    void setFilterShown(bool shown);
    bool filterShown() const { return shown_; }
    // The drop-down's entries for a column, the first one asking nothing; an empty list makes
    // the column's field a text field.
    void setChoices(int column, const QStringList& choices);
    QString filterText(int column) const;
    void setFilterText(int column, const QString& text);
    // Empties every field without posting events.
    void clearFilters();
    // Marks a field whose entry cannot be read and says why in its tooltip; an empty reason
    // takes the mark away and shows the hint again.
    void setProblem(int column, const QString& reason, const QString& hint);
    QWidget* field(int column) const;

    QSize sizeHint() const override;

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Return and Escape in a field give the focus back to the grid, to the rows filtered.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int titleHeight() const;
    int fieldHeight() const;
    void makeFields();
    void layoutFields();

    bool shown_ = false;
    bool quiet_ = false;  // while clearing: no events
    std::vector<QWidget*> fields_;
    std::map<int, QStringList> choices_;
};

#pragma once

#include <QRect>
#include <QString>
#include <QStyledItemDelegate>
#include <memory>

#include "editing/typed_value.h"
#include "table/table_session.h"

struct GridView;

// Shown as the tooltip of the text, number, date and list editors.
extern const QString kEditingHint;

// How the cells of one kind of column are edited in the grid. The view opens the delegate's
// editor over the active cell and fills it from the cell with the whole text selected, so that
// typing replaces it; a click into the editor places the caret for changing part of it. The
// program takes the entry when the user leaves the cell (Return, Tab, an arrow, a click
// elsewhere): checked as typed, it goes through the model's setData into the pending changes of
// the record. An editor never drops or changes what is typed: an entry the column cannot take is
// refused as a whole, with the reason, and stays in the editor as typed.
class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    CellDelegate(const GridColumn& column, QObject* parent);

    const GridColumn& column() const { return column_; }
    // Whether the column takes typed values in an editor over the cell (not a dialog's column).
    virtual bool editsInCell() const { return true; }

    // The editor's text as typed.
    virtual QString typed(const QWidget* editor) const = 0;
    // The entry as the cell takes it, or why the column cannot take it. An editor left as it was
    // filled gives the cell's text back as it came, also one no entry could give (1e+300).
    TypedValue entry(const QWidget* editor) const;
    // Whether the user changed the editor since it was filled.
    bool touched(const QWidget* editor) const;
    // Text typed into the grid for this editor: it replaces what is selected, as typing does.
    virtual void typeInto(QWidget* editor, const QString& text) const;
    // Whether the user has placed the caret (clicked into the editor): then the arrow keys move
    // in the text instead of leaving the cell.
    static bool caretPlaced(const QWidget* editor);

    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

  protected:
    // Shows a cell's text in the editor with all of it selected.
    virtual void fill(QWidget* editor, const QString& text) const = 0;
    // Marks a new editor as a cell editor and watches it (and its parts) for the caret's click.
    QWidget* prepared(QWidget* editor, const char* typeHint) const;
    // The delegate watches its editors only for a click that places the caret. Keys stay the
    // program's (Return, Escape, Tab and the arrows are its commands), and losing the focus (to a
    // message, the calendar) neither takes nor drops the entry.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    GridColumn column_;
};

// The delegate of a column, or nullptr for a column of an unknown type (the user is told). The
// content button of a dialog's column shows while the view is in edit mode.
CellDelegate* createCellDelegate(const GridColumn& column, const GridView& view, QObject* parent);

// The button that opens a dialog's column (remarks, pictures, web addresses) is drawn at the
// right end of the active cell in edit mode; a click on it, Space or Return opens the dialog.
class ContentCellDelegate : public CellDelegate {
    Q_OBJECT
  public:
    ContentCellDelegate(const GridColumn& column, const GridView& view, QObject* parent);

    bool editsInCell() const override { return false; }
    QString typed(const QWidget*) const override { return {}; }
    QString label() const { return label_; }
    // Where the button lies in a cell's rectangle.
    QRect buttonRect(const QRect& cell, const QFontMetrics& metrics) const;

    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        return nullptr;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  protected:
    void fill(QWidget*, const QString&) const override {}

  private:
    const GridView& view_;
    QString label_;
};

/*
 * Edits grid cells in place through one delegate per column, which createCellDelegate picks by the
 * column's kind. A delegate's createEditor builds the widget and passes it through prepared;
 * setEditorData then fills it and notes both the cell's text and what the editor showed for it.
 * Leaving the cell runs entry and setModelData, which compare the editor with that note to tell an
 * untouched cell from a typed one. The note and the caret mark live as properties on the editor
 * widget, so the delegate holds no state per cell. Columns edited in a dialog get no editor, just
 * a button painted into the active cell.
 */
#include "editing/cell_delegates.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionButton>
#include <limits>

#include "editing/date_editor.h"
#include "editing/grid_view.h"
#include "formats/dates.h"
#include "platform/desktop/control_numbers.h"
#include "platform/desktop/user_dialogs.h"

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this source.
const QString kEditingHint =
    QStringLiteral("<RET> oder Leftclick:Ende <ESC>: Abbruch der Dateneingabe");

namespace {

// The cell's text an editor was filled with, and what the editor showed then.
constexpr char kFilledCell[] = "filledCell";
// Differs from the cell's text where the editor cannot show that text as it stands: a list filled
// with a word that is none of its items shows nothing, so this is empty while filledCell keeps the
// word.
constexpr char kFilledShown[] = "filledShown";
// Set once the user has clicked into the editor.
constexpr char kCaretPlaced[] = "caretPlaced";

// Width and height in pixels, whatever the size of the cell.
constexpr int kMultiLineEditorSize = 300;

// The editor itself, or the field of a composite one.
QLineEdit* lineOf(QWidget* editor) {
    // A DateEditor is a plain widget around its field, so the cast to QLineEdit below would give
    // null for it.
    if (auto* date = qobject_cast<DateEditor*>(editor)) return date->field();
    return qobject_cast<QLineEdit*>(editor);
}

// insert replaces the selection: right after a fill, which selects everything, the first text
// typed takes the place of the whole cell; later text goes in at the caret.
void typeIntoLine(QLineEdit* line, const QString& text) {
    if (line) line->insert(text);
}

QLineEdit* makeLine(QWidget* parent, Qt::Alignment alignment) {
    auto* line = new QLineEdit(parent);
    // A field's default limit would cut a long text without a word.
    line->setMaxLength(std::numeric_limits<int>::max());
    line->setFrame(false);
    line->setAlignment(alignment | Qt::AlignVCenter);
    return line;
}

// Serves text, integer and float columns, which differ here in alignment and tooltip only; whether
// the typed text suits the column is decided by typedValue in entry.
class LineCellDelegate : public CellDelegate {
  public:
    LineCellDelegate(const GridColumn& column, Qt::Alignment alignment, const char* hint,
                     QObject* parent)
        : CellDelegate(column, parent), alignment_(alignment), hint_(hint) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        return prepared(makeLine(parent, alignment_), hint_);
    }
    QString typed(const QWidget* editor) const override {
        const auto* line = qobject_cast<const QLineEdit*>(editor);
        return line ? line->text() : QString();
    }
    void typeInto(QWidget* editor, const QString& text) const override {
        typeIntoLine(qobject_cast<QLineEdit*>(editor), text);
    }

  protected:
    void fill(QWidget* editor, const QString& text) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(text);
            // Must follow setText, which drops any selection.
            line->selectAll();
        }
    }

  private:
    Qt::Alignment alignment_;
    // Kept as a bare pointer, so the text must outlive the delegate; createCellDelegate passes
    // string literals.
    const char* hint_;
};

class DateCellDelegate : public CellDelegate {
  public:
    using CellDelegate::CellDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* editor = new DateEditor(parent);
        // Has to come before the editor is filled, because setStoredDate formats by the time form
        // set at that moment.
        editor->setTimeShown(column().dateForm.time);
        editor->field()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return prepared(editor, "Typ: DATE ");
    }
    QString typed(const QWidget* editor) const override {
        const auto* date = qobject_cast<const DateEditor*>(editor);
        return date ? date->text() : QString();
    }
    void typeInto(QWidget* editor, const QString& text) const override {
        typeIntoLine(lineOf(editor), text);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        // The ten characters and the calendar button, also in a narrow column.
        QRect area = option.rect;
        // The left edge stays put, so the surplus width lies over the cells to the right.
        area.setWidth(std::max(area.width(), editor->sizeHint().width()));
        editor->setGeometry(area);
    }

  protected:
    void fill(QWidget* editor, const QString& text) const override {
        if (auto* date = qobject_cast<DateEditor*>(editor)) {
            const DateForm::Time time = column().dateForm.time;
            // A named local because the string_view below only points into these bytes. A text
            // that parseDateTime rejects becomes kNoDate; whatever the field then shows, the
            // cell's own text is still what entry returns until the user types.
            const QByteArray latin = text.toLatin1();
            date->setStoredDate(
                time == DateForm::Time::None
                    ? textToDate(text)
                    : parseDateTime(std::string_view(latin.constData(),
                                                     static_cast<std::size_t>(latin.size())),
                                    time)
                          .value_or(kNoDate));
            date->field()->selectAll();
        }
    }
};

// Offers fixed items in a combo box that is not editable, so an entry is one of the items or
// empty.
class ListCellDelegate : public CellDelegate {
  public:
    ListCellDelegate(const GridColumn& column, QStringList items, const char* hint, QObject* parent)
        : CellDelegate(column, parent), items_(std::move(items)), hint_(hint) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* list = new QComboBox(parent);
        list->addItems(items_);
        // Adding items to an empty combo box selects the first one; this takes it back, so an
        // unfilled list does not look like a choice.
        list->setCurrentIndex(-1);
        return prepared(list, hint_);
    }
    QString typed(const QWidget* editor) const override {
        const auto* list = qobject_cast<const QComboBox*>(editor);
        return list && list->currentIndex() >= 0 ? list->currentText() : QString();
    }
    void typeInto(QWidget* editor, const QString& text) const override {
        auto* list = qobject_cast<QComboBox*>(editor);
        if (!list) return;
        // A letter picks the first entry it begins.
        for (int i = 0; i < list->count(); ++i) {
            // Each call searches from the top with just the text it is given, so letters from
            // separate calls do not add up: with JA and NEIN, "n" picks NEIN, and a following "e"
            // matches nothing and leaves NEIN selected.
            if (list->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
                list->setCurrentIndex(i);
                return;
            }
        }
    }

  protected:
    void fill(QWidget* editor, const QString& text) const override {
        auto* list = qobject_cast<QComboBox*>(editor);
        if (!list) return;
        // Cleared first, so a text that is not among the items leaves the list empty instead of
        // showing the previous choice.
        list->setCurrentIndex(-1);
        for (int i = 0; i < list->count() && !text.isEmpty(); ++i) {
            // The whole item must match here, not just its beginning. A cell holding "ja" selects
            // JA; as JA is then noted as what was shown, leaving the list alone still returns
            // "ja".
            if (list->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
                list->setCurrentIndex(i);
                break;
            }
        }
    }

  private:
    QStringList items_;
    const char* hint_;
};

// A text with line breaks is edited in a larger field over the cell; Tab types a tab there, and
// Up and Down move in the text.
class MultiLineCellDelegate : public CellDelegate {
  public:
    using CellDelegate::CellDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* text = new QPlainTextEdit(parent);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        text->setTabChangesFocus(false);
        text->setProperty(kTakesTabProperty, true);
        return prepared(text, nullptr);
    }
    QString typed(const QWidget* editor) const override {
        const auto* text = qobject_cast<const QPlainTextEdit*>(editor);
        return text ? text->toPlainText() : QString();
    }
    void typeInto(QWidget* editor, const QString& text) const override {
        if (auto* multiLine = qobject_cast<QPlainTextEdit*>(editor))
            multiLine->insertPlainText(text);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        // Starts at the cell's corner and ignores the cell's size; near the right or bottom edge
        // of the parent the field is clipped, as it is not moved back inside.
        editor->setGeometry(
            {option.rect.topLeft(), QSize(kMultiLineEditorSize, kMultiLineEditorSize)});
    }

  protected:
    void fill(QWidget* editor, const QString& text) const override {
        if (auto* multiLine = qobject_cast<QPlainTextEdit*>(editor)) {
            multiLine->setPlainText(text);
            multiLine->selectAll();
        }
    }
};

QString buttonLabel(GridKind kind) {
    switch (kind) {
        case GridKind::Edit1:
            return QStringLiteral("[Memo]");
        case GridKind::Url:
            return QStringLiteral("[URL]");
        case GridKind::Pic:
            return QStringLiteral("[PIC]");
        default:
            return QStringLiteral("[BLOB]");
    }
}

}  // namespace

// The column is copied, so later changes to the caller's object do not reach the delegate.
CellDelegate::CellDelegate(const GridColumn& column, QObject* parent)
    : QStyledItemDelegate(parent), column_(column) {}

// An untouched editor bypasses typedValue. Without that, an enum cell whose text is not among the
// items would be emptied just by passing through it, since its list shows nothing.
TypedValue CellDelegate::entry(const QWidget* editor) const {
    if (!touched(editor)) return {editor->property(kFilledCell).toString(), {}};
    return typedValue(column_, typed(editor));
}

// Compares with what was shown, not with the cell, so a change of form made by the editor itself
// does not count, and typing the old text back makes the editor untouched again. Before the first
// fill the property is unset and reads as empty, which lets setEditorData fill a new, empty
// editor.
bool CellDelegate::touched(const QWidget* editor) const {
    return editor && typed(editor) != editor->property(kFilledShown).toString();
}

// Ignores the text; this is what a dialog's column uses, as it has no editor to type into.
void CellDelegate::typeInto(QWidget*, const QString&) const {}

// Reads false until eventFilter marks the editor, and the delegate does not clear the mark again.
bool CellDelegate::caretPlaced(const QWidget* editor) {
    return editor && editor->property(kCaretPlaced).toBool();
}

void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // What the user typed is never overwritten by the cell (the view fills an open editor again
    // when its cell changes).
    if (touched(editor)) return;
    const QString text = index.data(Qt::EditRole).toString();
    fill(editor, text);
    editor->setProperty(kFilledCell, text);
    // Read back after the fill, since storing the cell's text here would make every editor that
    // shows it in another form count as touched at once.
    editor->setProperty(kFilledShown, typed(editor));
}

void CellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                const QModelIndex& index) const {
    const TypedValue value = entry(editor);
    // A refused entry has no value, so the model stays unchanged. An untouched editor does get
    // here, with the cell's text as it was filled.
    if (value.value) model->setData(index, *value.value, Qt::EditRole);
}

void CellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

QWidget* CellDelegate::prepared(QWidget* editor, const char* typeHint) const {
    editor->setObjectName(QStringLiteral("editor_") + column_.ColName);
    // eventFilter looks for this mark on its way up from the clicked widget; without it no click
    // would place the caret.
    editor->setProperty(kCellEditorProperty, true);
    // Without a background of its own the editor would let the painted cell show through.
    editor->setAutoFillBackground(true);
    if (typeHint) editor->setToolTip(QString::fromLatin1(typeHint) + kEditingHint);
    // The parts of a composite editor (the date's field) report the caret's click too.
    const auto filtered = const_cast<CellDelegate*>(this);
    // Covers the parts that exist now, at any depth, such as the viewport of a multi-line field,
    // which is what receives its clicks. The editor itself is not in the list; the item view
    // installs the delegate on it.
    for (QWidget* part : editor->findChildren<QWidget*>())
        part->installEventFilter(filtered);
    return editor;
}

bool CellDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        // The press may land on an inner part, while caretPlaced asks the editor as a whole, so
        // the mark goes on the nearest marked ancestor.
        for (auto* widget = static_cast<QWidget*>(watched); widget;
             widget = widget->parentWidget()) {
            if (widget->property(kCellEditorProperty).toBool()) {
                widget->setProperty(kCaretPlaced, true);
                break;
            }
        }
    }
    // The press goes on to the widget, which sets the caret. The base class's filter is not
    // called; it would act on Return, Tab, Escape and loss of focus.
    return false;
}

// Holds a reference to the view, which must outlive the delegate, and reads its edit mode afresh
// at each paint.
ContentCellDelegate::ContentCellDelegate(const GridColumn& column, const GridView& view,
                                         QObject* parent)
    : CellDelegate(column, parent), view_(view), label_(buttonLabel(column.kind)) {}

QRect ContentCellDelegate::buttonRect(const QRect& cell, const QFontMetrics& metrics) const {
    // A small button at the right end of the cell, wide enough for its label, never wider than
    // the cell.
    const int labelWidth = metrics.horizontalAdvance(label_) + 8;
    // With a label 37 wide, labelWidth is 45. In a cell 100 wide and 20 high the button is max(40,
    // 45) = 45 wide; in a cell 30 wide it shrinks to 30.
    const int width = std::min(cell.width(), std::max(2 * cell.height(), labelWidth));
    // QRect::right is the last column inside the rectangle, hence the 1: for a cell from 0 to 99
    // and a width of 45 the button starts at 55.
    return {cell.right() + 1 - width, cell.top(), width, cell.height()};
}

void ContentCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    const auto* itemView = qobject_cast<const QAbstractItemView*>(option.widget);
    if (!view_.editMode || !itemView || itemView->currentIndex() != index) return;
    QStyleOptionButton button;
    // Takes rectangle, state and font metrics from the whole view, so the lines below must come
    // after it to replace them with the cell's.
    button.initFrom(option.widget);
    button.rect = buttonRect(option.rect, option.fontMetrics);
    button.text = label_;
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    button.fontMetrics = option.fontMetrics;
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // The painter is shared with the cells drawn next, so the font set here must not stay on it.
    painter->save();
    painter->setFont(option.font);
    style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    painter->restore();
}

CellDelegate* createCellDelegate(const GridColumn& column, const GridView& view, QObject* parent) {
    // Without a default branch, a compiler that checks switches over enums can point out a new
    // kind that is not handled here.
    switch (column.kind) {
        case GridKind::String:
            return new LineCellDelegate(column, Qt::AlignLeft, "Typ: STRING;", parent);
        case GridKind::Integer:
            return new LineCellDelegate(column, Qt::AlignRight, "Typ: INTEGER ", parent);
        case GridKind::Float:
            return new LineCellDelegate(column, Qt::AlignRight, "TYP: FLOAT ", parent);
        case GridKind::Date:
            return new DateCellDelegate(column, parent);
        case GridKind::Enum:
            return new ListCellDelegate(column, enumItems(column.TypeParam), "Typ: ENUM ", parent);
        case GridKind::Boolean:
            // These words are both what the list offers and what an entry yields, so cells must
            // hold them, in either case, to be shown as chosen.
            return new ListCellDelegate(column, {QStringLiteral("JA"), QStringLiteral("NEIN")},
                                        "Typ: BOOLEAN ", parent);
        case GridKind::Edit:
            return new MultiLineCellDelegate(column, parent);
        case GridKind::Edit1:
        case GridKind::Url:
        case GridKind::Pic:
        case GridKind::Blob:
            return new ContentCellDelegate(column, view, parent);
        case GridKind::Unknown:
            break;
    }
    showMessage(QStringLiteral("Unbekannter Spaltentyp"),
                column.GridType + QStringLiteral("  ???"));
    return nullptr;
}

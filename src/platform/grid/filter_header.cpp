/*
 * Puts a band of filter fields under the column titles by asking for more height than the titles
 * need and laying the fields over the extra part. The fields are first made when the band is
 * switched on; from then on they follow the section count while shown, and a resized section or
 * header lays them out again. An edit posts a FilterEdited event that carries the column but not
 * the text, which filterText gives.
 */
#include "platform/grid/filter_header.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>

#include "platform/desktop/control_numbers.h"
#include "platform/desktop/event_queue.h"

namespace {

constexpr const char* kProblemStyle = "background-color: #ffd7d7;";

}  // namespace

FilterHeader::FilterHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setProperty(kOwnKeysProperty, true);
    connect(this, &QHeaderView::sectionResized, this, [this] { layoutFields(); });
    connect(this, &QHeaderView::sectionCountChanged, this, [this] {
        if (shown_) makeFields();
    });
}

// Asks the base class, because this class's own sizeHint adds the fields' height and would push
// the fields below their band.
int FilterHeader::titleHeight() const { return QHeaderView::sizeHint().height(); }

// The fields' own height: the tallest of them, none without fields.
int FilterHeader::fieldHeight() const {
    int height = 0;
    for (const QWidget* field : fields_)
        height = std::max(height, field->sizeHint().height());
    return height;
}

QSize FilterHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    if (shown_) size.setHeight(size.height() + fieldHeight());
    return size;
}

// shown_ is set first, since makeFields and layoutFields read it. Switching off only hides the
// fields, so their entries stay and filterText still gives them.
void FilterHeader::setFilterShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    if (shown_) makeFields();
    for (QWidget* field : fields_)
        field->setVisible(shown_);
    updateGeometry();
    // The view lays out its header and rows anew.
    emit geometriesChanged();
    layoutFields();
}

void FilterHeader::setChoices(int column, const QStringList& choices) {
    choices_[column] = choices;
    if (column < static_cast<int>(fields_.size())) {
        delete fields_[static_cast<std::size_t>(column)];
        fields_.resize(static_cast<std::size_t>(column));
        if (shown_) makeFields();
    }
}

void FilterHeader::makeFields() {
    const int columns = count();
    while (static_cast<int>(fields_.size()) > columns) {
        delete fields_.back();
        fields_.pop_back();
    }
    // Fields already there keep their entries: with three fields and five columns, only those for
    // columns 3 and 4 are made.
    for (int column = static_cast<int>(fields_.size()); column < columns; ++column) {
        QWidget* made = nullptr;
        const auto choices = choices_.find(column);
        if (choices != choices_.end() && !choices->second.isEmpty()) {
            auto* list = new QComboBox(viewport());
            list->addItems(choices->second);
            // Connected after addItems, which moves the index from -1 to 0 and would otherwise
            // post an event for a field nobody touched.
            connect(list, &QComboBox::currentIndexChanged, this, [this, column] {
                if (!quiet_) postEvent({EventKind::FilterEdited, -1, this, {}, -1, column});
            });
            made = list;
        } else {
            auto* text = new QLineEdit(viewport());
            text->setClearButtonEnabled(true);
            // textChanged also fires for setText, so a filter set through setFilterText posts an
            // event just as typing does.
            connect(text, &QLineEdit::textChanged, this, [this, column] {
                if (!quiet_) postEvent({EventKind::FilterEdited, -1, this, {}, -1, column});
            });
            made = text;
        }
        made->setObjectName(QStringLiteral("filterField%1").arg(column));
        made->installEventFilter(this);
        made->setVisible(shown_);
        fields_.push_back(made);
    }
    layoutFields();
}

void FilterHeader::layoutFields() {
    if (!shown_) return;
    // With titles 24 high and fields 22, the fields run from 24 to 46, the height sizeHint asks
    // for.
    const int top = titleHeight();
    const int height = fieldHeight();
    for (std::size_t column = 0; column < fields_.size(); ++column) {
        const int logical = static_cast<int>(column);
        fields_[column]->setGeometry(sectionViewportPosition(logical), top, sectionSize(logical),
                                     height);
    }
}

QWidget* FilterHeader::field(int column) const {
    return column >= 0 && column < static_cast<int>(fields_.size())
               ? fields_[static_cast<std::size_t>(column)]
               : nullptr;
}

QString FilterHeader::filterText(int column) const {
    QWidget* at = field(column);
    if (auto* text = qobject_cast<QLineEdit*>(at)) return text->text();
    // The first entry of a drop-down counts as no filter, so it gives the same empty text as an
    // empty or absent field.
    if (auto* list = qobject_cast<QComboBox*>(at))
        return list->currentIndex() > 0 ? list->currentText() : QString();
    return {};
}

void FilterHeader::setFilterText(int column, const QString& text) {
    QWidget* at = field(column);
    if (auto* line = qobject_cast<QLineEdit*>(at)) line->setText(text);
    if (auto* list = qobject_cast<QComboBox*>(at)) {
        const int index = list->findText(text);
        // findText gives -1 for a text not in the list, which becomes entry 0, no filter.
        list->setCurrentIndex(std::max(index, 0));
    }
}

// The fields' signals run their handlers at once, inside the loop, so quiet_ can be lifted
// straight after it.
void FilterHeader::clearFilters() {
    quiet_ = true;
    for (QWidget* at : fields_) {
        if (auto* line = qobject_cast<QLineEdit*>(at)) line->clear();
        if (auto* list = qobject_cast<QComboBox*>(at)) list->setCurrentIndex(0);
    }
    quiet_ = false;
}

void FilterHeader::setProblem(int column, const QString& reason, const QString& hint) {
    QWidget* at = field(column);
    if (!at) return;
    at->setStyleSheet(reason.isEmpty() ? QString() : QString::fromLatin1(kProblemStyle));
    at->setToolTip(reason.isEmpty() ? hint : reason);
}

void FilterHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The titles keep their own height; the fields lie in the band below them.
    QRect title = rect;
    if (shown_) title.setHeight(titleHeight());
    QHeaderView::paintSection(painter, title, logicalIndex);
}

void FilterHeader::resizeEvent(QResizeEvent* event) {
    QHeaderView::resizeEvent(event);
    layoutFields();
}

bool FilterHeader::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && parentWidget()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true keeps the key from the field and from the widgets above it. Without a
        // parent to take the focus, the key goes on as usual.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            parentWidget()->setFocus();
            return true;
        }
    }
    return QHeaderView::eventFilter(watched, event);
}

void FilterHeader::showEvent(QShowEvent* event) {
    QHeaderView::showEvent(event);
    layoutFields();
}

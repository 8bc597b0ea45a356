/*
 * Builds a row with a search field, a column choice and a note, and turns input there into posted
 * events instead of searching itself. Text changes and column picks become FindEdited events,
 * while an event filter on both inputs turns Return and Escape into commands. The outcome comes
 * back through showNote.
 */
#include "app/find_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "platform/desktop/command_numbers.h"
#include "platform/desktop/control_numbers.h"
#include "platform/desktop/event_queue.h"

FindBar::FindBar(QWidget* parent)
    : QWidget(parent),
      field_(new QLineEdit(this)),
      columns_(new QComboBox(this)),
      note_(new QLabel(this)) {
    setObjectName(QStringLiteral("findBar"));
    setProperty(kOwnKeysProperty, true);
    field_->setObjectName(QStringLiteral("findText"));
    field_->setPlaceholderText(QStringLiteral("Suchen"));
    columns_->setObjectName(QStringLiteral("findColumn"));
    note_->setObjectName(QStringLiteral("findNote"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(new QLabel(QStringLiteral("Suchen:"), this));
    layout->addWidget(field_, 2);
    layout->addWidget(new QLabel(QStringLiteral("in"), this));
    layout->addWidget(columns_, 1);
    layout->addWidget(note_, 2);
    // Adds the entry for all columns at once, so column() gives -1 before names arrive.
    setColumnNames({});
    connect(field_, &QLineEdit::textChanged, this, [this] {
        postEvent({EventKind::FindEdited, -1, this, {}});
    });
    // activated reports a user's pick, so setColumn() posts nothing; textChanged also reports text
    // set by code.
    connect(columns_, &QComboBox::activated, this, [this] {
        postEvent({EventKind::FindEdited, -1, this, {}});
    });
    field_->installEventFilter(this);
    columns_->installEventFilter(this);
}

void FindBar::setVisible(bool visible) {
    // The clear button's image is read when the button is made, with every image plugin loaded
    // to ask whether it reads it; the bar is hidden at start.
    if (visible && !field_->isClearButtonEnabled()) field_->setClearButtonEnabled(true);
    QWidget::setVisible(visible);
}

QString FindBar::text() const { return field_->text(); }

// Entry 0 stands for all columns: index 0 gives -1, index 3 gives column 2.
int FindBar::column() const { return columns_->currentIndex() - 1; }

void FindBar::setColumnNames(const QStringList& names) {
    // Refilling drops the choice back to the first entry; a caller who wants to keep it reads
    // column() before and calls setColumn() after.
    const QSignalBlocker quiet(columns_);
    columns_->clear();
    columns_->addItem(QStringLiteral("Alle Spalten"));
    columns_->addItems(names);
}

void FindBar::setColumn(int column) {
    // With 4 entries, -1 selects index 0 and 9 is clamped to index 3.
    columns_->setCurrentIndex(std::clamp(column + 1, 0, columns_->count() - 1));
}

void FindBar::showNote(const QString& note, bool missing) {
    note_->setText(note);
    field_->setStyleSheet(missing ? QStringLiteral("background-color: #ffd7d7;") : QString());
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            postEvent({EventKind::Command,
                       key->modifiers() & Qt::ShiftModifier ? CMD_FIND_PREVIOUS : CMD_FIND_NEXT,
                       this,
                       {}});
            // Handled here, so the key does not reach the field or the column list as well.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            postEvent({EventKind::Command, CMD_FIND_CLOSE, this, {}});
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

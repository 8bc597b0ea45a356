/*
 * Builds the editing commands as actions and gathers them in one menu behind a toolbar button.
 * Triggering an action does no work itself: it posts a Command event with the command's number,
 * which the event queue carries on. The menu takes its actions from the caller through actionOf,
 * so a button and a menu entry can share one action, and nameStep and nameDiscard later change the
 * text of such an action in place.
 */
#include "app/edit_menu.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <utility>

#include "platform/desktop/command_numbers.h"
#include "platform/desktop/event_queue.h"

QAction* makeCommandAction(QWidget* window, int command, const QString& text,
                           const QList<QKeySequence>& keys) {
    auto* action = new QAction(text, window);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setData(command);
    // The window is the connection's context, so the connection ends with it; the command number
    // is captured by value.
    QObject::connect(action, &QAction::triggered, window, [command] {
        postEvent({EventKind::Command, command, nullptr, {}});
    });
    window->addAction(action);
    return action;
}

namespace {

// The menu in order; the buttons' actions show a text in the menu, the toolbar only their icons.
constexpr std::pair<int, const char*> kEntries[] = {
    {CMD_COPY, nullptr},           {CMD_PASTE, nullptr},         {CMD_UNDO, "Rückgängig"},
    {CMD_REDO, "Wiederholen"},     {CMD_DISCARD, nullptr},       {CMD_SAVE_ALL, nullptr},
    {CMD_NEW, "Neuer Datensatz"},  {CMD_DELETE, "Löschen"},      {CMD_PROPERTIES, "Eigenschaften"},
    {CMD_EXPORT, "Exportieren …"}, {CMD_IMPORT, "Importieren …"}};

}  // namespace

QString editMenuText(int command) {
    for (const auto& [entry, text] : kEntries) {
        // A command without an entry and one whose entry has no text both give an empty string.
        if (entry == command && text) return QString::fromUtf8(text);
    }
    return {};
}

QMenu* makeEditMenu(QWidget* window, QToolBar* bar, const std::function<QAction*(int)>& actionOf) {
    auto* menu = new QMenu(window);
    menu->setObjectName(QStringLiteral("editMenu"));
    for (const auto& [command, text] : kEntries) {
        QAction* action = actionOf(command);
        // A command without an action is left out, together with the separator that would precede
        // it.
        if (!action) continue;
        // Unchanged when the button was made with it (see editMenuText).
        if (text) action->setText(QString::fromUtf8(text));
        // These four commands each begin a group, so the line is drawn before them.
        if (command == CMD_UNDO || command == CMD_DISCARD || command == CMD_NEW ||
            command == CMD_EXPORT)
            menu->addSeparator();
        menu->addAction(action);
    }
    // The menu's button, for those who look for a command rather than its key.
    auto* button = new QToolButton(bar);
    button->setText(QStringLiteral("Bearbeiten"));
    button->setToolTip(QStringLiteral("Alle Befehle zum Bearbeiten, mit ihren Tasten"));
    button->setMenu(menu);
    // The button has no action of its own; a click opens the menu at once.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setObjectName(QStringLiteral("editMenuButton"));
    bar->addWidget(button);
    return menu;
}

void nameStep(QAction* action, const QString& verb, const QString& step, const QString& keys) {
    const QString text = step.isEmpty() ? verb : verb + QStringLiteral(": ") + step;
    // An unchanged text ends the call here, which avoids needless change signals when it is called
    // repeatedly.
    if (action->text() == text) return;
    action->setText(text);
    // Example: verb "Rückgängig", step "Einfügen von 3 Zeile(n)" and keys "Strg+Z" give the text
    // "Rückgängig: Einfügen von 3 Zeile(n)" and the same with " (Strg+Z)" as tooltip. Without a
    // step the verb stands alone.
    action->setToolTip(text + QStringLiteral(" (") + keys + QLatin1Char(')'));
}

void nameDiscard(QAction* action, const QString& record) {
    const QString text = record.isEmpty()
                             ? QStringLiteral("Änderungen verwerfen")
                             : QStringLiteral("Änderungen verwerfen (") + record + QLatin1Char(')');
    // Set only when it differs, as in nameStep; the tooltip is not touched here.
    if (action->text() != text) action->setText(text);
}

/*
 * Builds the main window's menus from the command table and renames the entries whose text depends
 * on the current step or record. Both menus draw on the actions that actionOf returns for a
 * command's number, so an entry shares its text, keys and enabled state with the other places
 * showing that action. addEntries fills one part of either menu, in table order.
 */
#include "app/command_menus.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "app/commands.h"

namespace {

// Adds the entries of one menu (those in the context menu only, when asked), separated as their
// commands say; a separator never leads.
void addEntries(QMenu* menu, CommandMenu which, bool contextOnly,
                const std::function<QAction*(int)>& actionOf) {
    for (const Command& command : mainWindowCommands()) {
        if (command.menu != which || (contextOnly && !command.inContextMenu)) continue;
        QAction* action = actionOf(command.number);
        // A command for which the caller has no action is left out, before any separator is added
        // for it.
        if (!action) continue;
        if (command.separatorBefore && !menu->isEmpty() && !menu->actions().last()->isSeparator())
            menu->addSeparator();
        menu->addAction(action);
    }
}

}  // namespace

QMenu* makeCommandMenu(QWidget* window, QToolBar* bar,
                       const std::function<QAction*(int)>& actionOf) {
    // The window is the parent and deletes the menu; the button only refers to it.
    auto* menu = new QMenu(window);
    menu->setObjectName(QStringLiteral("commandMenu"));
    for (const CommandMenu which : {CommandMenu::File, CommandMenu::Edit, CommandMenu::View,
                                    CommandMenu::Record, CommandMenu::Help}) {
        QMenu* part = menu->addMenu(commandMenuTitle(which));
        addEntries(part, which, false, actionOf);
    }
    auto* button = new QToolButton(bar);
    button->setText(QStringLiteral("Menü"));
    button->setToolTip(QStringLiteral("Alle Befehle, mit ihren Tasten"));
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setObjectName(QStringLiteral("commandMenuButton"));
    bar->addWidget(button);
    return menu;
}

QMenu* makeContextMenu(QWidget* window, const std::function<QAction*(int)>& actionOf) {
    auto* menu = new QMenu(window);
    menu->setObjectName(QStringLiteral("contextMenu"));
    for (const CommandMenu which :
         {CommandMenu::Edit, CommandMenu::File, CommandMenu::Record, CommandMenu::View}) {
        // This separator comes before the part's entries, so addEntries finds it as the last
        // action and adds no second one when the first entry asks for its own.
        if (!menu->isEmpty()) menu->addSeparator();
        addEntries(menu, which, true, actionOf);
    }
    return menu;
}

void nameStep(QAction* action, const QString& verb, const QString& step, const QString& keys) {
    const QString text = step.isEmpty() ? verb : verb + QStringLiteral(": ") + step;
    // An unchanged text leaves the tooltip alone too, so the keys of an action are expected to
    // stay the same between calls.
    if (action->text() == text) return;
    action->setText(text);
    action->setToolTip(text + QStringLiteral(" (") + keys + QLatin1Char(')'));
}

void nameDiscard(QAction* action, const QString& record) {
    const QString text = record.isEmpty()
                             ? QStringLiteral("Änderungen verwerfen")
                             : QStringLiteral("Änderungen verwerfen (") + record + QLatin1Char(')');
    // Setting the text only when it differs spares the action's change signal.
    if (action->text() != text) action->setText(text);
}

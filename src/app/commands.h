#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>
#include <span>

struct EventLoopState;

// Every command of the main window is one entry here: its number (what toolbar, keys and menus
// post), its text, icon and keys, where its button stands, which menu lists it, when it can be
// used and what it does. The window makes one QAction of each entry with a button or a menu
// place, and the toolbar, the menu and the grid's context menu show those same actions; the main
// loop answers a command by running its entry. Commands that need every record of a table that
// still loads note themselves for the end of the load (see after_load.h), with what they work on
// taken at the press.
enum class CommandBar { Main, Edit, None };
enum class CommandMenu { File, Edit, View, Record, Help, None };

struct Command {
    int number;
    QString text;     // in the menus; empty for commands of the keys alone
    QString icon;     // a theme icon, or one of ours (":/images/…"); empty: none
    QString tooltip;  // a button's; its key's name follows in parentheses
    QList<QKeySequence> keys;
    QString keyName;  // how the tooltip names the first key
    bool checkable = false;
    CommandBar bar = CommandBar::None;
    CommandMenu menu = CommandMenu::None;
    bool separatorBefore = false;  // in its menu
    bool inContextMenu = false;
    // When it can be used; none: always.
    std::function<bool(const EventLoopState&)> enabled;
    std::function<void(EventLoopState&)> run;
};

// All commands, buttons in the order they stand, menu entries in the order they are listed.
std::span<const Command> mainWindowCommands();
const Command* findCommand(int number);
// The menus' titles, in the order the menu shows them.
QString commandMenuTitle(CommandMenu menu);

// Runs a command's entry; false for a number no entry has.
bool runCommand(EventLoopState& state, int number);
// Enables and disables the window's actions as their rules say.
void updateCommandStates(const EventLoopState& state);

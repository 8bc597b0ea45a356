/*
 * Holds commands back while a load is still reading and runs them in order afterwards.
 * runAfterLoad either tells its caller to go on at once or adds the command to the list in
 * EventLoopState, from which afterLoadNotes builds the status text. runNotedCommands empties that
 * list and needs state.load to be cleared first, because otherwise it puts all of them back.
 */
#include "app/after_load.h"

#include <QStringList>
#include <algorithm>
#include <utility>

#include "app/event_loop.h"
#include "app/table_loading.h"

namespace {

bool addsUp(AfterLoadKind kind) {
    return kind == AfterLoadKind::Undo || kind == AfterLoadKind::Redo;
}

}  // namespace

bool runAfterLoad(EventLoopState& state, AfterLoadKind kind, const QString& note,
                  std::function<void(EventLoopState&)> run) {
    if (!state.load) return false;
    if (!state.load->reading()) {
        finishLoading(state);
        return false;
    }
    AfterLoadCommands& noted = state.afterLoad;
    if (!addsUp(kind)) {
        // A repeated command moves to the end: sort, print, sort leaves print, then sort.
        std::erase_if(noted,
                      [kind](const AfterLoadCommand& command) { return command.kind == kind; });
    }
    noted.push_back(
        {kind, note + QStringLiteral(", sobald alle Datensätze geladen sind …"), std::move(run)});
    showLoadProgress(state);
    return true;
}

QString afterLoadNotes(const EventLoopState& state) {
    QStringList notes;
    for (const AfterLoadCommand& command : state.afterLoad) {
        // Several undo steps share one note, which is shown once.
        if (!notes.contains(command.note)) notes.push_back(command.note);
    }
    return notes.join(QStringLiteral(" – "));
}

void runNotedCommands(EventLoopState& state) {
    // The list is taken out first, so a command that notes another one does not change the vector
    // being walked.
    AfterLoadCommands noted = std::exchange(state.afterLoad, {});
    for (std::size_t k = 0; k < noted.size(); ++k) {
        if (state.load || state.ended) {
            // A command started another load (or closed the window): the rest waits for that one.
            state.afterLoad.insert(state.afterLoad.begin(),
                                   std::make_move_iterator(noted.begin() + static_cast<long>(k)),
                                   std::make_move_iterator(noted.end()));
            return;
        }
        noted[k].run(state);
    }
}

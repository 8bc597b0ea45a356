#include "dialogs/web_dialog_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "dialogs/dialog_closing.h"
#include "platform/desktop/user_dialogs.h"

// Qt's own hook for the OpenGL context that every window's context shares with.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

using WebDialog = void (*)(TableSession&, GridView&, const RecordKey&, int);

// The browser engine draws through an OpenGL context shared with the widgets. Qt makes that
// context at start when asked to, which costs every start about half a second and 60 MiB; the
// program makes it here instead, once, before the engine is loaded.
void provideSharedOpenGLContext() {
    if (qt_gl_global_share_context()) return;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
}

}  // namespace

void openWebAddressDialog(TableSession& table, GridView& view, const RecordKey& key, int column) {
    // Loaded once and kept: the engine cannot be unloaded while the program runs.
    static QLibrary library(QDir(QCoreApplication::applicationDirPath())
                                .filePath(QString::fromLatin1(kWebDialogLibrary)));
    static WebDialog dialog = nullptr;
    if (!dialog) {
        provideSharedOpenGLContext();
        dialog = reinterpret_cast<WebDialog>(library.resolve(kWebDialogEntry));
    }
    if (!dialog) {
        showMessage(QStringLiteral("Webbrowser nicht verfügbar"),
                    QStringLiteral("Der Webbrowser konnte nicht geladen werden:\n") +
                        library.errorString());
        releaseCellEditor(view);
        return;
    }
    dialog(table, view, key, column);
}

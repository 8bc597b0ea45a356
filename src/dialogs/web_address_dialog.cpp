#include "dialogs/web_address_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QQuickWidget>
#include <QShortcut>
#include <QWebEngineView>

#include "dialogs/browser_page.h"
#include "dialogs/dialog_closing.h"
#include "editing/grid_view.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/control_numbers.h"
#include "platform/desktop/event_queue.h"
#include "platform/desktop/event_window.h"
#include "platform/desktop/icons.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_model.h"
#include "table/row_loading.h"

namespace {

constexpr const char* kBlankPage = "about:blank";
// The browser lies a little left of the other dialogs' content and a little below the toolbar.
constexpr int kBrowserLeft = 3;
constexpr int kBrowserTopGap = 5;

// The arrows are 19 x 16; the toolbar shows them at its 16 x 16.
QIcon arrowIcon(const QString& resource) {
    return QIcon(QPixmap(resource).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// The view draws through a child that it makes once the page starts. A window that gains such a
// child after it was shown is made anew, and the dialog flashes; with a hidden child of the kind
// there before, the window is made for it at once.
void prepareForBrowser(QWidget* window) { (new QQuickWidget(window))->hide(); }

}  // namespace

WebAddressDialog::WebAddressDialog(TableSession& table, GridView& view, const RecordKey& key,
                                   int column)
    : ContentDialog(table, view, key, column, prepareForBrowser),
      view_(nullptr),
      page_(nullptr),
      addressField_(nullptr) {
    frame_.addButton(CMD_TAKE_OVER, themeIcon("document-save", ":/images/document-save.png"),
                     QStringLiteral("angezeigte Adresse in DB übernehmen"),
                     QKeySequence(Qt::CTRL | Qt::Key_S));
    frame_.addButton(CMD_BACK, arrowIcon(QStringLiteral(":/images/arrow_back.png")),
                     QStringLiteral("Zurück"), QKeySequence(Qt::ALT | Qt::Key_Left));
    frame_.addButton(CMD_FORWARD, arrowIcon(QStringLiteral(":/images/arrow_forward.png")),
                     QStringLiteral("Vor"), QKeySequence(Qt::ALT | Qt::Key_Right));

    const int row = rowOfKey(table_, key_, currentRow(table_, gridView_));
    const QString address = row >= 0 ? table_.model->cellText(row, column_) : QString();
    const int toolbarHeight = frame_.toolbarHeight();
    view_ = new QWebEngineView(window());
    page_ = new BrowserPage(address.isEmpty() ? QString::fromLatin1(kBlankPage) : address, view_);
    view_->setPage(page_);
    setContent(view_, {kBrowserLeft, toolbarHeight + kBrowserTopGap});
    if (address.isEmpty()) view_->setUrl(QUrl(QString::fromLatin1(kBlankPage)));

    QWidget* source = window();
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), window());
        QObject::connect(shortcut, &QShortcut::activated, window(), [source] {
            postEvent({EventKind::Command, CMD_URL_ENTER, source, {}});
        });
        // Inside the page Return is the page's: it follows a focused link or sends a form.
        connections_.push_back(QObject::connect(
            qApp, &QApplication::focusChanged, shortcut,
            [shortcut, view = view_](QWidget*, QWidget* now) {
                shortcut->setEnabled(!now || (now != view && !view->isAncestorOf(now)));
            }));
    }

    addressField_ = new QLineEdit(window());
    addressField_->setGeometry(150, 5, 300, 20);
    showAddress(address);
    addressField_->show();
    addressField_->raise();
    addressField_->setFocus();
    // Another desk may have written anything into the cell: only the web is loaded.
    if (!address.isEmpty()) load(address);
    // The field shows where the view is, unless the user is typing an address into it.
    connections_.push_back(QObject::connect(page_, &BrowserPage::currentAddressChanged,
                                            addressField_, [this](const QString& current) {
                                                if (window()->focusWidget() != addressField_)
                                                    showAddress(current);
                                            }));
}

// The connections must go before the window's controls do (beforeClosing); as the base class
// destructor can no longer reach this class, the dialog ends here.
WebAddressDialog::~WebAddressDialog() { finish(); }

void WebAddressDialog::answerCommand(int command) {
    switch (command) {
        case CMD_TAKE_OVER:
            if (taken(takeOverText(table_, key_, column_, page_->currentAddress()))) finish();
            break;
        case CMD_BACK:
            view_->back();
            break;
        case CMD_FORWARD:
            view_->forward();
            break;
        case CMD_URL_ENTER:
            enterAddress();
            break;
        default:
            break;
    }
}

void WebAddressDialog::layout() {
    ContentDialog::layout();
    addressField_->raise();
}

void WebAddressDialog::enterAddress() {
    if (window()->focusWidget() != addressField_) return;
    const QString typed = addressField_->text().trimmed();
    if (typed.isEmpty()) return;
    load(typed);
}

void WebAddressDialog::load(const QString& address) {
    const QUrl url = addressToUrl(address);
    if (const QString refusal = refusalOf(url); !refusal.isEmpty()) {
        showMessage(QStringLiteral("Adresse nicht geladen"), refusal);
        return;
    }
    view_->setUrl(url);
}

void WebAddressDialog::showAddress(const QString& address) {
    addressField_->setText(address);
    // A long address shows its beginning, as browsers do.
    addressField_->setCursorPosition(0);
}

void WebAddressDialog::beforeClosing() {
    // The window's controls go one by one; focus moving meanwhile must not reach the view.
    for (const QMetaObject::Connection& connection : connections_)
        QObject::disconnect(connection);
}

void webAddressDialog(TableSession& table, GridView& view, const RecordKey& key, int column) {
    WebAddressDialog(table, view, key, column).run();
}

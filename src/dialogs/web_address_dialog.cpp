#include "dialogs/web_address_dialog.h"

#include <QLineEdit>
#include <QShortcut>
#include <QWebEngineView>

#include "app/commands.h"
#include "dialogs/browser_page.h"
#include "dialogs/dialog_closing.h"
#include "platform/event_queue.h"
#include "platform/event_window.h"
#include "platform/grid_control.h"
#include "platform/icons.h"

namespace {

constexpr const char* kBlankPage = "about:blank";

// The arrows are 19 x 16; the toolbar shows them at its 16 x 16.
QIcon arrowIcon(const QString& resource) {
    return QIcon(QPixmap(resource).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

}  // namespace

WebAddressDialog::WebAddressDialog(GridTable& grid, int row, int column)
    : grid_(grid),
      row_(row),
      column_(column),
      frame_(grid),
      view_(nullptr),
      page_(nullptr),
      addressField_(nullptr) {
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), window());
        QWidget* source = window();
        QObject::connect(shortcut, &QShortcut::activated, window(), [source] {
            postEvent({EventKind::Command, CMD_URL_ENTER, source, {}});
        });
    }

    frame_.addButton(CMD_TAKE_OVER, themeIcon("document-save", ":/images/document-save.png"),
                     QStringLiteral("angezeigte Adresse in DB übernehmen"));
    frame_.addButton(CMD_BACK, arrowIcon(QStringLiteral(":/images/arrow_back.png")), QString());
    frame_.addButton(CMD_FORWARD, arrowIcon(QStringLiteral(":/images/arrow_forward.png")),
                     QString());

    const QString address = grid_.gridControl->cellText(row_, column_);
    const int toolbarHeight = frame_.toolbarHeight();
    view_ = new QWebEngineView(window());
    page_ = new BrowserPage(address.isEmpty() ? QString::fromLatin1(kBlankPage) : address, view_);
    view_->setPage(page_);
    view_->setGeometry(3, toolbarHeight + 5, DialogFrame::kInnerWidth - 10,
                       DialogFrame::kInnerHeight - 50);
    view_->setUrl(address.isEmpty() ? QUrl(QString::fromLatin1(kBlankPage))
                                    : addressToUrl(address));
    view_->show();

    addressField_ = new QLineEdit(address, window());
    addressField_->setGeometry(150, 5, 300, 20);
    addressField_->show();
    addressField_->raise();
    addressField_->setFocus();
    // The field shows where the view is, unless the user is typing an address into it.
    QObject::connect(page_, &BrowserPage::currentAddressChanged, addressField_,
                     [this](const QString& current) {
                         if (window()->focusWidget() != addressField_)
                             addressField_->setText(current);
                     });
}

WebAddressDialog::~WebAddressDialog() {
    if (open_) finish();
}

bool WebAddressDialog::answer(const Event& event) {
    if (!open_ || !frame_.owns(event)) return open_;
    switch (event.kind) {
        case EventKind::Size:
            layout();
            break;
        case EventKind::CloseRequest:
            finish();
            break;
        case EventKind::Command:
            switch (event.command) {
                case CMD_TAKE_OVER:
                    grid_.gridControl->setCellValue(row_, column_, page_->currentAddress());
                    finish();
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
            break;
        default:
            break;
    }
    return open_;
}

void WebAddressDialog::layout() {
    frame_.fitToolbar();
    addressField_->raise();
    view_->resize(window()->width() - 20, window()->height() - frame_.toolbarHeight() - 10);
}

void WebAddressDialog::enterAddress() {
    if (window()->focusWidget() != addressField_) return;
    const QString typed = addressField_->text().trimmed();
    if (typed.isEmpty()) return;
    view_->setUrl(addressToUrl(typed));
}

void WebAddressDialog::finish() {
    open_ = false;
    finishContentDialog(grid_, frame_.release(), row_, column_);
}

void webAddressDialog(GridTable& grid, int row, int column) {
    WebAddressDialog dialog(grid, row, column);
    while (dialog.answer(waitEvent())) {
    }
}

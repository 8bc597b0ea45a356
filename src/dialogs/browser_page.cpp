#include "dialogs/browser_page.h"

#include <QRegularExpression>

BrowserPage::BrowserPage(const QString& initialAddress, QObject* parent)
    : QWebEnginePage(parent), currentAddress_(initialAddress) {}

void BrowserPage::setCurrentAddress(const QString& address) {
    if (address == currentAddress_) return;
    currentAddress_ = address;
    emit currentAddressChanged(address);
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    // A frame inside the page does not change the page's address.
    if (!isMainFrame) return true;
    return allowNavigation(*this, url);
}

QWebEnginePage* BrowserPage::createWindow(WebWindowType) { return this; }

bool allowNavigation(BrowserPage& page, const QUrl& target) {
    page.setCurrentAddress(target.toString());
    return true;
}

QUrl addressToUrl(const QString& address) {
    const QString text = address.trimmed();
    // "host.de:8080" and "localhost:8080" look like a scheme to QUrl; a scheme has no dot and is
    // not followed by a port number.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+-]*:(?!\\d+(/|$))"));
    if (scheme.match(text).hasMatch()) return QUrl(text);
    if (text.startsWith(QLatin1Char('/'))) return QUrl::fromLocalFile(text);
    return QUrl(QStringLiteral("https://") + text);
}

#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

// The page of the web address dialog's browser view. It asks allowNavigation before every
// navigation of the page itself and keeps the address of the latest one started. It shows the web
// only: pages may not read local files, and the page itself is never taken to another kind of
// address (file:, data:, javascript: …); JavaScript stays on for ordinary pages.
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
  public:
    BrowserPage(const QString& initialAddress, QObject* parent = nullptr);

    QString currentAddress() const { return currentAddress_; }
    void setCurrentAddress(const QString& address);

  signals:
    void currentAddressChanged(const QString& address);

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    // Links that ask for a new window open in this page: the dialog has one view.
    QWebEnginePage* createWindow(WebWindowType type) override;

  private:
    QString currentAddress_;
};

// The navigation callback: allows every navigation to a web address (and the blank page) and makes
// its target the current address.
bool allowNavigation(BrowserPage& page, const QUrl& target);

// The URL for an address the user typed or a cell holds; an address without a scheme gets
// "https://", an absolute path is a local file.
QUrl addressToUrl(const QString& address);

// Why the dialog does not load a URL, naming its scheme or the local file; empty for http and
// https addresses, the only ones it loads.
QString refusalOf(const QUrl& url);

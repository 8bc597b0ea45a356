#pragma once

#include <QMetaObject>
#include <QString>
#include <vector>

#include "dialogs/content_dialog.h"
#include "table/table_session.h"

class BrowserPage;
class QLineEdit;
class QShortcut;
class QWebEngineView;
struct Event;

// Browses from the address in a record's URL cell; the address reached can be taken into the cell.
void webAddressDialog(TableSession& table, GridView& view, const RecordKey& key, int column);

// One open web address dialog, answered one event at a time; webAddressDialog runs it to its end.
class WebAddressDialog : public ContentDialog {
  public:
    WebAddressDialog(TableSession& table, GridView& view, const RecordKey& key, int column);
    ~WebAddressDialog() override;

    QWebEngineView* view() const { return view_; }
    BrowserPage* page() const { return page_; }
    QLineEdit* addressField() const { return addressField_; }

  protected:
    void answerCommand(int command) override;
    void layout() override;
    void beforeClosing() override;

  private:
    void enterAddress();
    // Loads a web address; any other is refused with a message and nothing is loaded.
    void load(const QString& address);
    void showAddress(const QString& address);

    QWebEngineView* view_;
    BrowserPage* page_;
    QLineEdit* addressField_;
    std::vector<QMetaObject::Connection> connections_;
};

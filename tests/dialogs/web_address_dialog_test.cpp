/*
 * Checks how a typed address becomes a URL, which URLs may be loaded, and the dialog that shows a
 * web page and stores the address reached in a grid cell. The dialog tests use a real browser view
 * on pages served by a local server from a temporary directory. The view loads asynchronously, so
 * a test hands an event to answer() and then waits with reached() for the page, or with
 * pageAnswered() to make sure that no load has begun. answer() returns true while the dialog stays
 * open and false once it has ended. The cell is expected to change only by a take-over.
 */
#include "dialogs/web_address_dialog.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <optional>
#include <vector>

#include "dialogs/browser_page.h"
#include "dialogs/dialog_fixture.h"
#include "dialogs/local_page_server.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/control_numbers.h"
#include "platform/desktop/event_window.h"
#include "support/recorders.h"

// The browser engine of the system frees some of its own objects with another size than it made
// them with; AddressSanitizer would stop the program at the first page. The flag only affects
// sanitizer builds, and only that one check.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

// After a navigation the browser holds the new page's first paint, and drops the input meant for
// it, until the page has painted or a moment has passed; a test's click right after the load would
// fall into that moment. The browser reads its flags when it starts, after this.
const bool kNoPaintHolding = [] {
    // Appends to flags already set in the environment instead of replacing them; the leading space
    // separates the new one. The lambda runs when the constant is initialised, before the tests of
    // this file.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --disable-features=PaintHolding";
    return qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}();

// In milliseconds, and only an upper limit: the waits return as soon as their condition holds.
constexpr int kLoadTimeout = 20000;

// The URL for each address, and whether the dialog loads it: the web only.
TEST(AddressToUrlTest, AddsHttpsWhereTheSchemeIsMissingAndLoadsOnlyTheWeb) {
    // "localhost:8080" and "example.de:8080/pfad" are the tricky ones, since by URL syntax the
    // part before the colon could be a scheme. A bare absolute path becomes a file URL. Refused
    // schemes pass through addressToUrl unaltered, so that the message can name them.
    const struct {
        const char* typed;
        const char* url;
        const char* refusal;  // a part of the message; none when loaded
    } cases[] = {
        {"www.example.de", "https://www.example.de", nullptr},
        {"  www.example.de/a?b=1  ", "https://www.example.de/a?b=1", nullptr},
        {"example.de:8080/pfad", "https://example.de:8080/pfad", nullptr},
        {"localhost:8080", "https://localhost:8080", nullptr},
        {"http://example.de", "http://example.de", nullptr},
        {"HTTPS://example.de/x", "https://example.de/x", nullptr},
        {"https://example.de/x", "https://example.de/x", nullptr},
        {"file:///tmp/seite.html", "file:///tmp/seite.html", "'/tmp/seite.html' ist eine lokale"},
        {"/etc/passwd", "file:///etc/passwd", "'/etc/passwd' ist eine lokale Datei"},
        {"javascript:alert(document.cookie)", "javascript:alert(document.cookie)", "'javascript:'"},
        {"data:text/html,<b>x</b>", "data:text/html,<b>x</b>", "'data:'"},
        {"about:blank", "about:blank", "'about:'"},
        {"ftp://example.de/datei", "ftp://example.de/datei", "'ftp:'"},
        {"chrome://settings", "chrome://settings", "'chrome:'"},
        {"view-source:https://example.de", "view-source:https://example.de", "'view-source:'"},
        {"http:///pfad", "http:///pfad", "nennt keinen Rechner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QUrl url = addressToUrl(QString::fromUtf8(c.typed));
        // Compared as QUrl, which writes schemes in lower case, so "HTTPS:" and "https:" are equal
        // here.
        EXPECT_EQ(url, QUrl(QString::fromUtf8(c.url)));
        const QString refusal = refusalOf(url);
        if (c.refusal)
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refusal))) << refusal.toStdString();
        else
            EXPECT_EQ(refusal.toStdString(), "");
    }
}

// Lets Qt and the browser work until the condition holds. QTest::qWaitFor sleeps between its
// rounds, which makes each page load take seconds.
template <typename Condition>
bool waitUntil(Condition condition, int milliseconds = kLoadTimeout) {
    const QDeadlineTimer deadline(milliseconds);
    // processEvents with WaitForMoreEvents blocks until something happens. The timer wakes it
    // every 20 ms, so the condition and the deadline are looked at again even when nothing else
    // arrives.
    QTimer wake;
    wake.start(20);
    // The condition is tested before the deadline, so one that already holds succeeds without any
    // waiting.
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The addresses a view starts to load while this lives.
class LoadStarts {
  public:
    explicit LoadStarts(QWebEngineView* view) {
        // The connection has no receiver object that would end it, and the lambda holds this. The
        // handle is therefore kept, for the destructor to disconnect with.
        connection_ =
            QObject::connect(view->page(), &QWebEnginePage::loadingChanged,
                             [this](const QWebEngineLoadingInfo& info) {
                                 // The signal also reports how a load ended; counting those
                                 // reports would list an address twice.
                                 if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                                     urls.push_back(info.url());
                             });
    }
    ~LoadStarts() { QObject::disconnect(connection_); }
    // A copy would share the connection, while the lambda would go on writing to the first
    // object's list.
    LoadStarts(const LoadStarts&) = delete;
    LoadStarts& operator=(const LoadStarts&) = delete;

    std::vector<QUrl> urls;

  private:
    QMetaObject::Connection connection_;
};

// Waits for an answer of the page in view. A load asked for before would have started by then, so
// that "nothing was loaded" is seen, not guessed after a while.
bool pageAnswered(QWebEngineView* view) {
    bool answered = false;
    // The result comes back through the event loop, never within this call, so the flag has to be
    // waited for.
    view->page()->runJavaScript(QStringLiteral("1"),
                                [&answered](const QVariant&) { answered = true; });
    return waitUntil([&] { return answered; });
}

// Clicks the link that fills the top of the first page, as the user does: the browser skips pages
// left without a click of the user's when going back.
void clickLink(QWebEngineView* view) {
    // The view passes its input to an inner widget, its focus proxy. Mouse events sent to the view
    // itself would not reach the page.
    QWidget* surface = view->focusProxy();
    ASSERT_NE(surface, nullptr);
    // The link is a block 300 pixels high at the top of the page, so this point lies well inside
    // it.
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
}

class WebDialogTest : public DialogGridTest {
  protected:
    // The order matters: the server needs the directory, and page() asks the server for the URL of
    // each file it writes.
    void SetUp() override {
        DialogGridTest::SetUp();
        ASSERT_TRUE(pages.isValid());
        server.emplace(pages.path());
        ASSERT_TRUE(server->isListening());
        // The relative link leads to the second page on the same server. It is made a tall block
        // so that clickLink() hits it without knowing the layout.
        first = page("erste.html",
                     "<a id='weiter' href='zweite.html' style='display:block;height:300px'>"
                     "weiter</a>");
        second = page("zweite.html", "<p>zweite Seite</p>");
        third = page("dritte.html", "<p>dritte Seite</p>");
        openCell(kUrlColumn);
    }

    // Writes a small HTML file into the served directory and returns its URL. The title is the
    // file name, so a test can tell by the title whether a script has changed it. Tests may add
    // pages of their own while the server is running.
    QUrl page(const char* name, const char* body) {
        writeFile(pages, QString::fromLatin1(name),
                  QByteArray("<!DOCTYPE html><html><head><title>") + name +
                      QByteArray("</title></head><body>") + body + QByteArray("</body></html>"));
        return server->url(QString::fromLatin1(name));
    }

    static Event command(const WebAddressDialog& dialog, int number) {
        return {EventKind::Command, number, dialog.window(), {}};
    }

    // Waits until the view has finished loading url.
    static ::testing::AssertionResult reached(const WebAddressDialog& dialog, const QUrl& url) {
        QWebEngineView* view = dialog.view();
        // The property marks a view that is already being watched, so repeated calls for one
        // dialog do not add further connections.
        if (!view->property("watched").toBool()) {
            view->setProperty("watched", true);
            // Records the address at the end of each load, whether it succeeded or not. The value
            // stays on the view between calls, so waiting for the page last finished returns at
            // once. Comparing addresses also keeps a late end of an earlier load from passing for
            // the awaited one.
            QObject::connect(view, &QWebEngineView::loadFinished, view,
                             [view](bool) { view->setProperty("finishedUrl", view->url()); });
        }
        if (!waitUntil([&] { return view->property("finishedUrl").toUrl() == url; })) {
            // The failure names both addresses, which a bare false would not tell.
            return ::testing::AssertionFailure()
                   << "view at " << view->url().toString().toStdString() << ", not "
                   << url.toString().toStdString();
        }
        return ::testing::AssertionSuccess();
    }

    // Declared before the server, so the server is destroyed first and the directory is removed
    // only after that.
    QTemporaryDir pages;
    // Optional because it can be made only in SetUp, once the directory is known to be valid.
    std::optional<LocalPageServer> server;
    MessageRecorder messages;
    QUrl first;
    QUrl second;
    QUrl third;
};

TEST_F(WebDialogTest, OpensAtTheCellsAddressWithTheFieldFocused) {
    view.gridControl->setCellValue(kRow, kUrlColumn, first.toString());
    WebAddressDialog dialog(grid, view, rowKey(), kUrlColumn);
    EXPECT_EQ(dialog.window()->windowTitle(), QStringLiteral("Editor"));
    EXPECT_FALSE(mainWindow()->isEnabled());
    EXPECT_TRUE(dialog.window()->isEnabled());
    EXPECT_EQ(dialog.addressField()->text(), first.toString());
    EXPECT_EQ(dialog.addressField()->geometry(), QRect(150, 5, 300, 20));
    // Asks for the focus widget of the window, which is known even when the window itself is not
    // the active one.
    EXPECT_EQ(dialog.window()->focusWidget(), dialog.addressField());
    ASSERT_TRUE(reached(dialog, first));
    EXPECT_EQ(dialog.page()->currentAddress(), first.toString());

    auto* toolbar = controlOf<QToolBar>(dialog.window(), DIALOG_TOOLBAR);
    ASSERT_NE(toolbar, nullptr);
    const QList<QAction*> buttons = toolbar->actions();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0]->data().toInt(), CMD_TAKE_OVER);
    EXPECT_EQ(buttons[0]->toolTip(),
              QStringLiteral("angezeigte Adresse in DB übernehmen (Strg+S)"));
    EXPECT_EQ(buttons[1]->data().toInt(), CMD_BACK);
    EXPECT_EQ(buttons[1]->toolTip(), QStringLiteral("Zurück (Alt+Links)"));
    EXPECT_EQ(buttons[2]->data().toInt(), CMD_FORWARD);
    EXPECT_EQ(buttons[2]->toolTip(), QStringLiteral("Vor (Alt+Rechts)"));
    for (QAction* button : buttons)
        EXPECT_FALSE(button->icon().isNull());

    // The address is stored as loaded, without any change by the user, and the take-over ends the
    // dialog.
    EXPECT_FALSE(dialog.answer(command(dialog, CMD_TAKE_OVER)));
    EXPECT_EQ(cell(kUrlColumn), first.toString());
    expectGridHandedBack();
}

TEST_F(WebDialogTest, LinkBackForwardAndTakeOverOfTheAddressReached) {
    view.gridControl->setCellValue(kRow, kUrlColumn, first.toString());
    WebAddressDialog dialog(grid, view, rowKey(), kUrlColumn);
    ASSERT_TRUE(reached(dialog, first));

    // Moves on by a click and not by loading the address, so that the first page stays reachable
    // for going back.
    clickLink(dialog.view());
    ASSERT_TRUE(reached(dialog, second));
    EXPECT_EQ(dialog.page()->currentAddress(), second.toString());

    EXPECT_TRUE(dialog.answer(command(dialog, CMD_BACK)));
    ASSERT_TRUE(reached(dialog, first));
    EXPECT_EQ(dialog.page()->currentAddress(), first.toString());
    // The address field follows the navigation too, not only the page's own address.
    EXPECT_EQ(dialog.addressField()->text(), first.toString());
    EXPECT_TRUE(dialog.answer(command(dialog, CMD_FORWARD)));
    ASSERT_TRUE(reached(dialog, second));
    // No later page: forward does nothing.
    const LoadStarts starts(dialog.view());
    // Still returns true: a command without effect leaves the dialog open.
    EXPECT_TRUE(dialog.answer(command(dialog, CMD_FORWARD)));
    ASSERT_TRUE(pageAnswered(dialog.view()));
    EXPECT_EQ(starts.urls, std::vector<QUrl>{});
    EXPECT_EQ(dialog.view()->url(), second);

    EXPECT_FALSE(dialog.answer(command(dialog, CMD_TAKE_OVER)));
    // The address reached by the link is stored, not the one with which the dialog was opened.
    EXPECT_EQ(cell(kUrlColumn), second.toString());
    expectGridHandedBack();
}

TEST_F(WebDialogTest, AnEmptyCellOpensTheBlankPage) {
    WebAddressDialog dialog(grid, view, rowKey(), kUrlColumn);
    EXPECT_EQ(dialog.addressField()->text(), QString());
    // refusalOf turns "about:" away for a given address, yet an empty cell opens this page. The
    // field stays empty meanwhile.
    ASSERT_TRUE(reached(dialog, QUrl(QStringLiteral("about:blank"))));
    // There is no earlier page to go back to; the dialog stays open and on the blank page, as the
    // take-over below shows.
    EXPECT_TRUE(dialog.answer(command(dialog, CMD_BACK)));
    EXPECT_FALSE(dialog.answer(command(dialog, CMD_TAKE_OVER)));
    EXPECT_EQ(cell(kUrlColumn), QStringLiteral("about:blank"));
}

TEST_F(WebDialogTest, TypingChangesNothingUntilReturnInTheField) {
    view.gridControl->setCellValue(kRow, kUrlColumn, first.toString());
    WebAddressDialog dialog(grid, view, rowKey(), kUrlColumn);
    ASSERT_TRUE(reached(dialog, first));
    // Changes the field alone. From here on the field and the view show different addresses until
    // the command is accepted.
    dialog.addressField()->setText(third.toString());

    // Return elsewhere in the dialog does not navigate.
    const LoadStarts starts(dialog.view());
    // The command is the same in both halves of the test; only the focus decides whether the
    // dialog acts on it.
    dialog.view()->setFocus();
    EXPECT_TRUE(dialog.answer(command(dialog, CMD_URL_ENTER)));
    ASSERT_TRUE(pageAnswered(dialog.view()));
    EXPECT_EQ(starts.urls, std::vector<QUrl>{});
    EXPECT_EQ(dialog.view()->url(), first);

    dialog.addressField()->setFocus();
    EXPECT_TRUE(dialog.answer(command(dialog, CMD_URL_ENTER)));
    ASSERT_TRUE(reached(dialog, third));
    // The recorder has been running since before the first command, so a single entry also shows
    // that the refused one started nothing late.
    EXPECT_EQ(starts.urls, std::vector<QUrl>{third});
    EXPECT_EQ(cell(kUrlColumn), first.toString());

    // Closing leaves the cell as it was, even though another page has been loaded in the meantime.
    EXPECT_FALSE(dialog.answer({EventKind::CloseRequest, -1, dialog.window(), {}}));
    EXPECT_EQ(cell(kUrlColumn), first.toString());
    expectGridHandedBack();
}

TEST_F(WebDialogTest, ReturnPostsTheAddressCommandOutsideThePage) {
    // The element can take the focus and reports Return by changing the page's title, which makes
    // visible from outside that the key has reached the page.
    const QUrl keys = page("tasten.html",
                           "<div id='feld' tabindex='0' style='height:300px' "
                           "onkeydown=\"if (event.key == 'Enter') document.title = 'Return'\">"
                           "</div>");
    view.gridControl->setCellValue(kRow, kUrlColumn, keys.toString());
    WebAddressDialog dialog(grid, view, rowKey(), kUrlColumn);
    // The key presses below need an active window with a focused widget, as when a user types.
    dialog.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.window()));
    ASSERT_TRUE(reached(dialog, keys));

    // Events queued by opening the dialog must not be taken for the command that Return posts.
    clearEvents();
    QTest::keyClick(dialog.addressField(), Qt::Key_Return);
    const std::optional<Event> event = takeEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, EventKind::Command);
    EXPECT_EQ(event->command, CMD_URL_ENTER);
    EXPECT_EQ(event->source, dialog.window());

    // A focused element of the page gets Return itself, as a focused link or form needs it.
    QWidget* surface = dialog.view()->focusProxy();
    // Gives the focus to the page's element, which fills the top 300 pixels.
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    clearEvents();
    QTest::keyClick(surface, Qt::Key_Return);
    // The page handles the key in its own time. Only after its title has changed does an empty
    // queue prove that no command was posted besides.
    EXPECT_TRUE(waitUntil([&] { return dialog.view()->title() == QStringLiteral("Return"); }));
    EXPECT_FALSE(takeEvent());
}

TEST_F(WebDialogTest, ResizingKeepsTheViewsMargins) {
    WebAddressDialog dialog(grid, view, rowKey(), kUrlColumn);
    auto* toolbar = controlOf<QToolBar>(dialog.window(), DIALOG_TOOLBAR);
    const int toolbarHeight = toolbar->sizeHint().height();
    // The view starts 5 pixels below the toolbar's height and 3 from the left, with a fixed
    // opening size of 790 by 450.
    EXPECT_EQ(dialog.view()->geometry(), QRect(3, toolbarHeight + 5, 790, 450));
    dialog.window()->resize(1000, 700);
    EXPECT_TRUE(dialog.answer({EventKind::Size, -1, dialog.window(), {}}));
    // Width 1000 - 20 = 980. The height is what remains below the toolbar less 10, and since the
    // view begins 5 lower, its bottom edge is at 695 of 700. The address field keeps its place and
    // size.
    EXPECT_EQ(dialog.view()->geometry(),
              QRect(3, toolbarHeight + 5, 980, 700 - toolbarHeight - 10));
    EXPECT_EQ(dialog.addressField()->geometry(), QRect(150, 5, 300, 20));
}

TEST_F(WebDialogTest, RunsItsOwnLoopUntilTakeOver) {
    view.gridControl->setCellValue(kRow, kUrlColumn, first.toString());
    bool mainWindowDisabled = false;
    // Two page loads take place inside the loop, so this watchdog gets a limit of its own instead
    // of the default.
    DialogWatchdog watchdog(60000);
    whileDialogRuns([&](QWidget* dialog) {
        // Noted while the dialog is open; after the call the main window is enabled again.
        mainWindowDisabled = !mainWindow()->isEnabled();
        auto* view = dialog->findChild<QWebEngineView*>();
        // An ASSERT in a lambda leaves only the lambda. The rest of the test goes on.
        ASSERT_NE(view, nullptr);
        // Follow the link once the first page is there, take over once the second is.
        QObject::connect(view, &QWebEngineView::loadFinished, dialog, [this, view, dialog] {
            // Each finished load calls this, and the address tells which step is due. The dialog
            // as context object ends the connection when it goes.
            if (view->url() == first) {
                clickLink(view);
            } else if (view->url() == second) {
                dialogButton(dialog, CMD_TAKE_OVER)->trigger();
            }
        });
    });
    webAddressDialog(grid, view, rowKey(), kUrlColumn);
    EXPECT_TRUE(mainWindowDisabled);
    EXPECT_EQ(cell(kUrlColumn), second.toString());
    expectGridHandedBack();
}

// An address from the cell (another desk may have written it) or typed into the field that is not
// on the web is refused with a message naming it, and nothing is loaded.
TEST_F(WebDialogTest, RefusesAddressesOutsideTheWeb) {
    // The file really exists, so a refusal cannot come from a failed load.
    const QString local = writeFile(pages, QStringLiteral("lokal.html"), "<p>lokal</p>");
    // The file appears both as a URL and as a bare path, because the path becomes a file URL
    // first. The script and the data page would show themselves by the title "ausgeführt".
    const struct {
        QString address;
        const char* named;
    } cases[] = {
        {QStringLiteral("javascript:document.title='ausgeführt'"), "'javascript:'"},
        {QUrl::fromLocalFile(local).toString(), "ist eine lokale Datei"},
        {local, "ist eine lokale Datei"},
        {QStringLiteral("data:text/html,<title>ausgeführt</title>"), "'data:'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        // The fixture's recorder serves all passes; without clearing it the count of one message
        // would fail from the second pass on.
        messages.clear();
        view.gridControl->setCellValue(kRow, kUrlColumn, c.address);
        WebAddressDialog fromCell(grid, view, rowKey(), kUrlColumn);
        const LoadStarts cellStarts(fromCell.view());
        ASSERT_TRUE(pageAnswered(fromCell.view()));
        EXPECT_EQ(cellStarts.urls, std::vector<QUrl>{});
        // The view has no address at all, not even the blank page that an empty cell opens.
        EXPECT_TRUE(fromCell.view()->url().isEmpty())
            << fromCell.view()->url().toString().toStdString();
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].first, QStringLiteral("Adresse nicht geladen"));
        EXPECT_TRUE(messages.messages()[0].second.contains(QString::fromUtf8(c.named)))
            << messages.messages()[0].second.toStdString();
        // Taking over what is shown keeps the cell's address.
        EXPECT_FALSE(fromCell.answer(command(fromCell, CMD_TAKE_OVER)));
        EXPECT_EQ(cell(kUrlColumn), c.address);
        // The take-over ended the dialog, so the cell is opened again for the next pass and for
        // the second half of the test.
        openCell(kUrlColumn);
    }

    view.gridControl->setCellValue(kRow, kUrlColumn, first.toString());
    // The second half keeps one dialog open for all addresses. Each refusal has to leave the first
    // page in view and the dialog usable for the next one.
    WebAddressDialog dialog(grid, view, rowKey(), kUrlColumn);
    ASSERT_TRUE(reached(dialog, first));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        messages.clear();
        const LoadStarts starts(dialog.view());
        dialog.addressField()->setText(c.address);
        // Without the focus in the field the command would do nothing, and the missing message
        // would fail the test.
        dialog.addressField()->setFocus();
        EXPECT_TRUE(dialog.answer(command(dialog, CMD_URL_ENTER)));
        ASSERT_TRUE(pageAnswered(dialog.view()));
        EXPECT_EQ(starts.urls, std::vector<QUrl>{});
        EXPECT_EQ(dialog.view()->url(), first);
        // page() makes the file name the title, so any other title would mean that the address was
        // run or loaded after all.
        EXPECT_EQ(dialog.view()->title(), QStringLiteral("erste.html")) << "no script ran";
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_TRUE(messages.messages()[0].second.contains(QString::fromUtf8(c.named)));
    }
}

// Pages may not read local files; scripts of ordinary pages run.
TEST_F(WebDialogTest, PagesRunScriptsButReadNoLocalFiles) {
    const QUrl script = page("skript.html", "<script>document.title = 'Skript lief'</script>");
    view.gridControl->setCellValue(kRow, kUrlColumn, script.toString());
    WebAddressDialog dialog(grid, view, rowKey(), kUrlColumn);
    ASSERT_TRUE(reached(dialog, script));
    // The new title can reach the view after the end of the load, so it is waited for instead of
    // being compared at once.
    EXPECT_TRUE(waitUntil([&] { return dialog.view()->title() == QStringLiteral("Skript lief"); }));
    const QWebEngineSettings* settings = dialog.page()->settings();
    // Qt allows this one by default, so the dialog has to switch it off itself.
    EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
    EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
    // An ordinary page is loaded without any message of refusal.
    EXPECT_TRUE(messages.empty());
}

}  // namespace

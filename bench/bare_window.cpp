// The lower bound of the start benchmark: a bare Qt main window with a table view of a few rows,
// reporting its first painted rows as the program does.

#include <QAbstractItemView>
#include <QApplication>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "measuring.h"

namespace {

class FirstPaint : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            QTimer::singleShot(0, [] {
                std::printf("first-paint %ld\n", statusKb("VmRSS:"));
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

  private:
    bool reported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QStandardItemModel model(31, 12);
    for (int row = 0; row < 31; ++row) {
        for (int column = 0; column < 12; ++column)
            model.setItem(row, column,
                          new QStandardItem(QStringLiteral("%1/%2").arg(row).arg(column)));
    }
    QMainWindow window;
    auto* view = new QTableView;
    view->setModel(&model);
    view->viewport()->installEventFilter(new FirstPaint);
    window.setCentralWidget(view);
    window.resize(1100, 500);
    window.show();
    return QApplication::exec();
}

#pragma once

#include <QApplication>
#include <memory>

#include "app/main_window.h"
#include "binding/database.h"
#include "binding/table_session.h"
#include "editing/grid_view.h"
#include "platform/grid/grid_model.h"

// Everything start-up creates; it lives until shutdownProgram releases it.
struct Program {
    std::unique_ptr<QApplication> application;
    DBInfo database;
    std::unique_ptr<GridModel> rows;
    TableSession grid;
    GridView view;
    std::unique_ptr<MainWindow> window;
};

Program& program();

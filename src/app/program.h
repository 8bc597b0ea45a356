/*
 * Holds the objects the program works on; rows owns the model that grid.model points to, so grid
 * lets go of it before rows is reset.
 */
#pragma once

#include <QApplication>
#include <memory>

#include "app/main_window.h"
#include "database/database.h"
#include "editing/grid_view.h"
#include "platform/grid/grid_model.h"
#include "table/table_session.h"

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

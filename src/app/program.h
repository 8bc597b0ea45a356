#pragma once

#include <QApplication>
#include <memory>

#include "app/main_window.h"
#include "binding/database.h"
#include "binding/grid_table.h"

// Everything start-up creates; it lives until shutdownProgram releases it.
struct Program {
    std::unique_ptr<QApplication> application;
    DBInfo database;
    GridTable grid;
    std::unique_ptr<MainWindow> window;
};

Program& program();

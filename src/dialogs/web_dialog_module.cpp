// The entry point of the web dialog library, which the program loads when the dialog first opens.

#include <QtGlobal>

#include "dialogs/web_address_dialog.h"
#include "dialogs/web_dialog_loader.h"

extern "C" Q_DECL_EXPORT void gridedit_webAddressDialog(GridTable& grid, int row, int column) {
    webAddressDialog(grid, row, column);
}

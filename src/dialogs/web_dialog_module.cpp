// The entry point of the web dialog library, which the program loads when the dialog first opens.

#include <QtGlobal>

#include "dialogs/web_address_dialog.h"
#include "dialogs/web_dialog_loader.h"

extern "C" Q_DECL_EXPORT void gridedit_webAddressDialog(TableSession& table, GridView& view,
                                                        const RecordKey& key, int column) {
    webAddressDialog(table, view, key, column);
}

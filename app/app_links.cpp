// The links of this build; see app_links.h.
#include "app/app_links.h"

#include "app/app.h"
#include "app/batch.h"
#include "core/lang.h"

void CoreLinks::ext_shell_open(const std::string&, const std::string&)
{
    app_service_unavailable(app, ui_text("外部エディタでファイルを開く機能", "Opening a file in the configured editor"));
}

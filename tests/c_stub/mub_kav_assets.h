/* Test stand-in for the runtime's asset switcher (see mub_kav.h). */
#ifndef KAVC_TEST_MUB_KAV_ASSETS_STUB_H
#define KAVC_TEST_MUB_KAV_ASSETS_STUB_H

#include "mub_kav.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares C-linkage calls that show an asset through a kav handle, aimed at a numeric bind, or at
   a slot of a widget or row. The asset store is an incomplete type here, so callers can hold and
   pass only a pointer to it. */
typedef struct mub_kav_assets mub_kav_assets_t;
typedef uint32_t mub_kav_asset_ref_t;
mub_err_t mub_kav_assets_show(mub_kav_assets_t *assets, mub_kav_handle_t kav, uint16_t bind,
                              mub_kav_asset_ref_t asset, bool once);
mub_err_t mub_kav_assets_show_widget(mub_kav_assets_t *assets, mub_kav_handle_t kav, mub_kav_widget_t widget,
                                     uint16_t slot, mub_kav_asset_ref_t asset, bool once);
mub_err_t mub_kav_assets_show_row(mub_kav_assets_t *assets, mub_kav_handle_t kav, mub_kav_row_t row, uint16_t slot,
                                  mub_kav_asset_ref_t asset, bool once);

#ifdef __cplusplus
}
#endif

#endif

/* Test stand-in for the runtime's canvas extension (see mub_kav.h). */
#ifndef KAVC_TEST_MUB_KAV_EXTENSION_STUB_H
#define KAVC_TEST_MUB_KAV_EXTENSION_STUB_H

#include "mub_kav.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the C-linkage canvas calls, which address a canvas by kav handle and 16-bit id. Content
   is offered through a registered draw callback, a submitted frame, or a push of raw pixels paired
   with a release callback. The dirty variants add this rectangle, whose signed origin can be
   negative while its size cannot. The frame type stays incomplete, so code using it handles
   pointers only. */
typedef struct { int16_t x, y; uint16_t w, h; } kav_rect_t;
typedef struct mub_kav_canvas_frame mub_kav_canvas_frame_t;
/* The callback receives neither pixels nor a canvas id, so whatever it needs must be reachable
   from the context registered with it. */
typedef void (*mub_kav_canvas_draw_cb_t)(void *user_ctx);
/* The pixel pointer comes back const, so a callback that frees the buffer must cast it or keep the
   owner in release_ctx. */
typedef void (*mub_kav_canvas_release_cb_t)(const void *pixels, void *release_ctx);

mub_kav_err_t mub_kav_canvas_set_draw_cb(mub_kav_handle_t kav, uint16_t id, mub_kav_canvas_draw_cb_t cb, void *ctx);
mub_kav_err_t mub_kav_canvas_set_draw_cb_ex(mub_kav_handle_t kav, uint16_t id, mub_kav_canvas_draw_cb_t cb, void *ctx,
                                            uint32_t request_id);
mub_kav_err_t mub_kav_canvas_check(mub_kav_handle_t kav, uint16_t id, uint32_t request_id);
mub_kav_err_t mub_kav_canvas_submit_frame(mub_kav_handle_t kav, uint16_t id, const mub_kav_canvas_frame_t *frame);
mub_kav_err_t mub_kav_canvas_try_submit_frame(mub_kav_handle_t kav, uint16_t id, const mub_kav_canvas_frame_t *frame);
mub_kav_err_t mub_kav_canvas_invalidate(mub_kav_handle_t kav, uint16_t id);
mub_kav_err_t mub_kav_canvas_invalidate_dirty(mub_kav_handle_t kav, uint16_t id, kav_rect_t dirty);
/* The stride counts bytes, not pixels, because a void pointer carries no element size. */
mub_kav_err_t mub_kav_canvas_push(mub_kav_handle_t kav, uint16_t id, const void *pixels, size_t stride_bytes,
                                  mub_kav_canvas_release_cb_t on_release, void *release_ctx);
mub_kav_err_t mub_kav_canvas_try_push(mub_kav_handle_t kav, uint16_t id, const void *pixels, size_t stride_bytes,
                                      mub_kav_canvas_release_cb_t on_release, void *release_ctx);
mub_kav_err_t mub_kav_canvas_push_dirty(mub_kav_handle_t kav, uint16_t id, const void *pixels, size_t stride_bytes,
                                        kav_rect_t dirty, mub_kav_canvas_release_cb_t on_release, void *release_ctx);
mub_kav_err_t mub_kav_canvas_try_push_dirty(mub_kav_handle_t kav, uint16_t id, const void *pixels,
                                            size_t stride_bytes, kav_rect_t dirty,
                                            mub_kav_canvas_release_cb_t on_release, void *release_ctx);
mub_kav_err_t mub_kav_canvas_stop(mub_kav_handle_t kav, uint16_t id);

#ifdef __cplusplus
}
#endif

#endif

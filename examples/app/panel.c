/*
 * The panel application around the example project's bundle: what a device's firmware
 * writes against the headers `scripts/example` generates (app.h and the scene headers it
 * includes). It starts the runtime with the bundle, answers the scenes' callbacks and
 * feeds the gauges; the timeline on the motion screen is played, paused and resumed by
 * the screen's own buttons, and the application starts it once more when asked.
 */
#include "app.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

/* One playlist of the lists screen: its list and how many song rows it asked for. */
typedef struct {
    mub_kav_list_t list;
    uint32_t rows;
} playlist_t;

typedef struct {
    uint32_t units;      /* the option chosen on the settings screen */
    uint32_t room;       /* the row chosen on the lists screen */
    uint32_t script;     /* the script chosen on the language screen */
    bool wifi;           /* the Wi-Fi toggle */
    playlist_t favourites;
    playlist_t recent;
} panel_state_t;

static void bind_song(mub_kav_handle_t kav, uint32_t index, void *user_ctx)
{
    playlist_t *playlist = (playlist_t *)user_ctx;
    (void)kav;
    if (index + 1u > playlist->rows) playlist->rows = index + 1u;
}

/* The home screen's three stat cards are one component used three times: each use is named,
 * and names its own reading from its name, whatever order the screen writes them in. */
mub_err_t panel_show_readings(mub_kav_handle_t kav, const char *power, const char *water, const char *air)
{
    mub_err_t err = kav_home_power_card_reading_set_text(kav, power);
    if (err == MUB_OK) err = kav_home_water_card_reading_set_text(kav, water);
    if (err == MUB_OK) err = kav_home_air_card_reading_set_text(kav, air);
    return err;
}

/* The gauges follow a speed in km/h. */
mub_err_t panel_show_speed(mub_kav_handle_t kav, int32_t speed)
{
    char text[24];
    mub_err_t err = kav_dashboard_speed_set_value(kav, speed);
    if (err != MUB_OK) return err;
    snprintf(text, sizeof text, "%ld km/h", (long)speed);
    return kav_dashboard_speed_text_set_text(kav, text);
}

/* The battery bar shows the charge, in red below a fifth: its colour is a theme the
 * application changes at run time, beside the bind it sets the bar by. */
mub_err_t panel_show_battery(mub_kav_handle_t kav, int32_t percent)
{
    mub_err_t err = kav_dashboard_battery_set_value(kav, percent);
    if (err != MUB_OK) return err;
    return kav_dashboard_theme_set_charge_rgb888(kav, percent < 20 ? 0xF04030u : 0x40C080u);
}

/* The lists screen's two playlists are one component used twice, each list reached by its
 * use's name: the favourites hold `favourites` songs, and the recently played list the last
 * `recent` songs played, ten at most. */
mub_err_t panel_show_songs(mub_kav_handle_t kav, panel_state_t *state, uint32_t favourites, uint32_t recent)
{
    mub_err_t err;
    state->favourites.list = kav_lists_favourites_songs_bind(kav, bind_song, &state->favourites);
    state->recent.list = kav_lists_recent_songs_bind(kav, bind_song, &state->recent);
    err = kav_lists_favourites_songs_set_total(kav, state->favourites.list, favourites);
    if (err == MUB_OK) err = kav_lists_recent_songs_set_total(kav, state->recent.list, recent < 10u ? recent : 10u);
    return err;
}

/* Starts the sliding puck from the application, as the Play button does. */
mub_kav_err_t panel_start_motion(mub_kav_handle_t kav)
{
    return kav_motion_timeline_slide_play(kav, true);
}

/* One event from the runtime: the callbacks the scenes name. */
void panel_on_event(mub_kav_handle_t kav, const mub_kav_event_t *event, panel_state_t *state)
{
    if (kav_settings_event_is_units_changed(event)) {
        (void)kav_settings_units_get_selected(kav, &state->units);
    } else if (kav_settings_event_is_wifi_toggled(event)) {
        (void)kav_settings_wifi_get_checked(kav, &state->wifi);
    } else if (kav_language_event_is_script_chosen(event)) {
        (void)kav_language_script_get_selected(kav, &state->script);
    } else if (kav_lists_event_is_room_chosen(event)) {
        (void)kav_lists_rooms_get_selected(kav, &state->room);
    } else if (kav_dialogs_event_is_confirm_reset(event)) {
        state->units = 0;
        (void)kav_settings_units_set_selected(kav, 0);
        (void)kav_dialogs_entry_set_text(kav, "");
    } else if (kav_home_event_is_open_about(event)) {
        (void)kav_motion_timeline_slide_pause(kav);
    } else if (kav_media_event_is_card_flipped(event)) {
        (void)kav_motion_timeline_slide_resume(kav);
    }
}

/* The runtime's configuration for the bundle. */
mub_kav_config_t panel_config(void)
{
    return kav_app_config();
}

/*
 * Writes a Localization as a JSON object and reads it back; the key names are spelled out in both
 * functions and have to change together.
 */
#include "compiler/i18n/localization.h"

#include <nlohmann/json.hpp>

#include "compiler/support/json_record.h"
#include "compiler/support/text.h"

namespace kav {

JsonResult<void> serialize_localization(const Localization& l, JsonWriter& w) {
  // Checked before begin_object, so a failure leaves the writer untouched.
  if (!is_valid_utf8(l.catalog.native()))
    return std::unexpected(JsonError{"path contains invalid UTF-8 characters", 0, 0, false, JsonErrorCategory::Data});
  w.begin_object();
  w.key("catalog").value(l.catalog.native());
  w.key("locale").value(l.locale);
  w.key("fallback_locale");
  // Without a fallback the key is still written, as null, so the object has the same four keys
  // each time.
  if (l.fallback_locale) w.value(*l.fallback_locale);
  else w.null();
  w.key("strict").value(l.strict);
  w.end_object();
  return {};
}

JsonResult<void> read_json_field(JsonIn& in, Localization& out) {
  // Built on the first call, then shared by later ones.
  static const JsonRecord<Localization> record = JsonRecord<Localization>("struct Localization")
      .required("catalog", &Localization::catalog)
      .required("locale", &Localization::locale)
      .optional("fallback_locale", &Localization::fallback_locale)
      .required("strict", &Localization::strict);
  return read_json_record(in, out, record);
}

}  // namespace kav

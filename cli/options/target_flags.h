#pragma once
// The target and encoding flags as a compiling subcommand receives them: the
// device a compile is for and the encodings switched on or off. The target
// profile resolution reads this record; the option tables declare its options.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kav::cli {

struct TargetFlags {
  std::optional<std::filesystem::path> profile;  ///< --profile
  std::optional<std::string> platform_soc;       ///< --platform-soc
  std::string pixel_format = "rgb565";           ///< --pixel-format
  bool psram = false;                            ///< --psram (capability flag)
  bool software_jpeg = false;                    ///< --software-jpeg (capability flag)
  bool hardware_jpeg = false;                    ///< --hardware-jpeg (capability flag)
  bool kba = false;                              ///< --kba (capability flag)
  bool dma2d = false;                            ///< --dma2d (capability flag)
  std::optional<std::uint32_t> image_cache_bytes;  ///< --image-cache-bytes
  bool disable_jpeg = false;                     ///< --disable-jpeg
  bool animation_deflate = false;                ///< --animation-deflate
  bool disable_animation_deflate = false;        ///< --disable-animation-deflate

  /// True when any of the five capability flags is set.
  bool has_capability_flag() const { return psram || software_jpeg || hardware_jpeg || kba || dma2d; }

  friend bool operator==(const TargetFlags&, const TargetFlags&) = default;
};

}  // namespace kav::cli

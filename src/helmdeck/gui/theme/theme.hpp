#pragma once
// The one look of the window: font roles scaled by the display scale, the
// texture set and its slicing into panels, buttons, tabs and bars, the image
// caches, and the styling of Qt's standard widgets. Built once per window by
// the hub and handed to every themed widget and page; used on the window's
// thread only. Missing or broken artwork is never an error: every image
// operation then gives nothing and callers draw flat palette colours.

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QFont>
#include <QPixmap>

#include "helmdeck/support/image/rgba_image.hpp"
#include "helmdeck/gui/theme/texture_cache.hpp"
#include "helmdeck/gui/theme/theme_palette.hpp"

class QApplication;
class QLabel;
class QWidget;

namespace helmdeck {

struct TextureEntry {
    std::string_view key;
    std::string_view file;
};

inline constexpr std::array<TextureEntry, 19> TEX = {{
    {"panel", "panel_256.tga"},
    {"skin_tl", "skin_tl_32.tga"},
    {"skin_t", "skin_t_32.tga"},
    {"skin_tr", "skin_tr_32.tga"},
    {"skin_l", "skin_l_32.tga"},
    {"skin_c", "skin_c_32.tga"},
    {"skin_r", "skin_r_32.tga"},
    {"skin_bl", "skin_bl_32.tga"},
    {"skin_b", "skin_b_32.tga"},
    {"skin_br", "skin_br_32.tga"},
    {"button", "button_red_256x64.tga"},
    {"button_hover", "button_hover_256x64.tga"},
    {"button_pressed", "button_pressed_256x64.tga"},
    {"button_disabled", "button_disabled_256x64.tga"},
    {"tab_active", "tab_active_256x64.tga"},
    {"tab_inactive", "tab_inactive_256x64.tga"},
    {"bar_back", "bar_back_256x32.tga"},
    {"bar_fill", "xp_fill_256x32.tga"},
    {"compass", "logo_compass_neutral_128.tga"},
}};

// Rounds to the nearest whole number, halves to the even neighbour (22.5 -> 22).
int round_half_even(double value);

struct FontStyle {
    std::string family;
    int points = 0;
    bool bold = false;
};

struct ThemeOptions {
    // Off: behave as if no image could be decoded (the flat look throughout).
    bool decode_images = true;
    // Bounds of the composite (panels, buttons) and display-image caches.
    std::size_t composite_limit = 96;
    std::size_t display_limit = 192;
};

class Theme {
public:
    explicit Theme(std::filesystem::path textures_dir, double scale = 1.0, ThemeOptions options = {});

    double scale() const { return scale_; }
    // True when images can be decoded and "skin_tl_32.tga" exists; fixed at construction.
    bool has_textures() const { return has_textures_; }
    bool images_available() const { return options_.decode_images; }
    const std::filesystem::path& textures_dir() const { return textures_dir_; }

    // The role's points times the scale, rounded half to even, at least 1.
    FontStyle font(FontRole role) const;
    QFont qfont(FontRole role) const;
    // Row height of table views: max(28, whole part of 26 x scale).
    int table_row_height() const;

    // The decoded texture of a TEX key, or nothing (not textured, unknown key,
    // missing or undecodable file; failures are not cached).
    SharedImage texture(std::string_view key);
    // A w x h nine-slice panel of the skin pieces, or nothing; with `covered`
    // above 0 the centre's pixels farther than that from every edge are left
    // transparent (an opaque body covers them; support/image/image_slicing.hpp).
    SharedImage nine_slice(int width, int height, int border = 10, int covered = 0);
    // Whether nine_slice can give panels and photo() show them: every skin
    // piece decodes. Cuts nothing.
    bool panels_possible();
    // A w x h three-part button for "normal", "hover", "pressed" or "disabled"
    // (any other state uses the normal texture), or nothing.
    SharedImage button_image(std::string_view state, int width, int height);
    // The active or inactive tab texture scaled to w x h (not cached), or nothing.
    SharedImage tab_image(bool active, int width, int height);
    // (background scaled to w x h, fill unscaled), or (nothing, nothing).
    std::pair<SharedImage, SharedImage> bar_images(int width, int height);

    // The image converted for display. With a key already cached, the cached
    // pixmap is returned whatever image is passed; with a key, the result is
    // cached; an empty key converts anew. A null pixmap when there is no image
    // or images cannot be shown.
    QPixmap photo(const SharedImage& image, const std::string& cache_key = {});

    // The style sheet that style_widgets applies.
    QString style_sheet() const;
    // Switches the application to the Fusion style and applies the palette,
    // the style sheet and the table row height to Qt's standard widgets.
    void style_widgets(QApplication& app) const;
    // Styles one label of a themed widget: font role, text colour and its own
    // background (none: transparent), overriding the window-wide label style.
    void style_label(QLabel& label, FontRole font, const QColor& text, const QColor& background = QColor()) const;

    // Call before the QApplication exists: fractional display scales (125 %,
    // 150 %) are used as they are instead of being rounded.
    static void make_root_dpi_aware();
    // The display scale of the window's screen: logical dots per inch / 96,
    // clamped to 1.0-2.5; 1.0 when there is no screen.
    static double detect_scale(const QWidget* root);
    static double scale_for_dpi(double dpi);

    std::size_t cached_composites() const { return composites_.size(); }
    std::size_t cached_photos() const { return photos_.size(); }

private:
    SharedImage composite(const std::string& key, const std::function<std::optional<RgbaImage>()>& make);

    std::filesystem::path textures_dir_;
    double scale_;
    ThemeOptions options_;
    bool has_textures_ = false;
    std::map<std::string, SharedImage, std::less<>> textures_;
    TextureCache<SharedImage> composites_;
    TextureCache<QPixmap> photos_;
};

}  // namespace helmdeck

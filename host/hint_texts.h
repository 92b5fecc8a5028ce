// The texts that say what each desktop needs so that it leaves the icons where Tessary puts
// them (host/backend_choice.h), in Simplified Chinese; app/user_language.cpp holds their
// English.
#pragma once

namespace tessary::host::hint_text {

inline constexpr const char* nemo = "Cinnamon（Nemo）：在桌面空白处点右键，关闭“Auto-arrange”。";
inline constexpr const char* caja =
    "MATE（Caja）：默认无需设置；若 ~/.config/caja/desktop-metadata 的 [directory] 中有 "
    "caja-icon-view-auto-layout=true，请在 Caja 未运行时改为 false。";
inline constexpr const char* gnome =
    "GNOME：在桌面空白处点右键 →“Arrange By...”，不要勾选“Keep Arranged...”和“Keep Stacked by type...”。";
inline constexpr const char* plasma =
    "KDE Plasma：在桌面空白处点右键 →“Icons”→“Sort By”→“Unsorted”（Sort: none）。";
inline constexpr const char* lxde = "LXDE：无需设置，pcmanfm 的桌面不会自己重排图标。";
inline constexpr const char* xfce = "Xfce：无需设置，xfdesktop 不会自己重排图标。";
inline constexpr const char* lxqt = "LXQt：无需设置，pcmanfm-qt 的桌面不会自己重排图标。";

}  // namespace tessary::host::hint_text

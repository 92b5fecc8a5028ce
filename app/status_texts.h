// The status messages the controller writes, exactly as the user sees them. The controller
// writes them; the commands of other processes and of the command line read a command's
// outcome from them.
#pragma once

namespace tessary::status_text {

inline constexpr const char* ready = "准备就绪";
inline constexpr const char* grantRequired = "请先在设置中授权访问桌面文件夹。";
inline constexpr const char* arranged = "已按加入日期整理主屏幕桌面";
inline constexpr const char* confirmationRequired =
    "请先在设置中确认 Finder 桌面未使用自动排序或分组。";
inline constexpr const char* arrangeFailed = "整理失败：";
inline constexpr const char* restored = "已恢复上一次保存的位置";
inline constexpr const char* restoreFailed = "恢复失败：";
inline constexpr const char* chooseDesktop = "请选择当前用户的 Desktop 文件夹。";
inline constexpr const char* grantNotSaved = "无法保存桌面访问授权：";
inline constexpr const char* granted = "已授权访问桌面文件夹";
inline constexpr const char* loginEnabled = "已设置开机自动启动";
inline constexpr const char* loginDisabled = "已取消开机自动启动";
inline constexpr const char* loginFailed = "无法修改开机启动设置：";

}  // namespace tessary::status_text

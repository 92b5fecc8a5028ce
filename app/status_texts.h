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

// The descriptions of the program's own errors that follow a failure prefix
// (app/error_description.h), and the texts of the folder dialog.
namespace tessary::description_text {

inline constexpr const char* scriptFailedOpen = "桌面脚本运行失败（";  // then the reason
inline constexpr const char* scriptFailedClose = "）";
inline constexpr const char* invalidConfiguration = "网格间距无效";
inline constexpr const char* invalidFileURL = "文件路径无法写入桌面脚本";
inline constexpr const char* invalidPosition = "图标位置不是有效的数值";
inline constexpr const char* invalidDesktopState = "桌面返回的位置数量与请求不符";
inline constexpr const char* invalidScript = "桌面无法识别该脚本";
inline constexpr const char* unknownDesktopError = "未知的桌面错误";
inline constexpr const char* noGrid = "无法在主显示器上生成图标网格";
inline constexpr const char* notConfirmed = "尚未确认 Finder 桌面未使用自动排序或分组";
inline constexpr const char* unknownError = "未知错误";
// "没有第 N 个布局；历史记录共有 K 个": the number asked for and the layouts the history holds.
inline constexpr const char* noLayoutOpen = "没有第 ";
inline constexpr const char* noLayoutMiddle = " 个布局；历史记录共有 ";
inline constexpr const char* noLayoutClose = " 个";

}  // namespace tessary::description_text

// The two read-only rows of the settings window.
namespace tessary::status_text {

inline constexpr const char* orderValue = "按加入日期（最早在右上）";
inline constexpr const char* directionValue = "从右向左、从上向下";

}  // namespace tessary::status_text

namespace tessary::chooser_text {

inline constexpr const char* message = "请选择你的桌面文件夹";
inline constexpr const char* prompt = "授权访问";

}  // namespace tessary::chooser_text

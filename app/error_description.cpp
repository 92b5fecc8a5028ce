#include "app/error_description.h"

#include <system_error>

#include "core/desktop_model.h"
#include "desktop/finder_desktop_error.h"

namespace tessary {
namespace {

std::string describe(const FinderDesktopError& error) {
  using Kind = FinderDesktopError::Kind;
  switch (error.kind) {
    case Kind::scriptFailed: return "桌面脚本运行失败（" + error.text + "）";
    case Kind::invalidConfiguration: return "网格间距无效";
    case Kind::invalidFileURL: return "文件路径无法写入桌面脚本";
    case Kind::invalidPosition: return "图标位置不是有效的数值";
    case Kind::invalidDesktopState: return "桌面返回的位置数量与请求不符";
    case Kind::invalidScript: return "桌面无法识别该脚本";
  }
  return "未知的桌面错误";
}

}  // namespace

std::string localizedDescription(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const LayoutError&) {
    return "无法在主显示器上生成图标网格";
  } catch (const LayoutCoordinatorError&) {
    return "尚未确认 Finder 桌面未使用自动排序或分组";
  } catch (const FinderDesktopError& e) {
    return describe(e);
  } catch (const std::system_error& e) {
    return e.code().message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "未知错误";
  }
}

}  // namespace tessary

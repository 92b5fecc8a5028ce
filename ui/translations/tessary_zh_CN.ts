<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>MenuBarContent</name>
    <message>
        <source>立即整理</source>
        <translation>立即整理</translation>
    </message>
    <message>
        <source>恢复上次位置</source>
        <translation>恢复上次位置</translation>
    </message>
    <message>
        <source>设置…</source>
        <translation>设置…</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>Tessary 设置</source>
        <translation>Tessary 设置</translation>
    </message>
    <message>
        <source>排列</source>
        <translation>排列</translation>
    </message>
    <message>
        <source>顺序</source>
        <translation>顺序</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>方向</translation>
    </message>
    <message>
        <source>删除文件后填补空位</source>
        <translation>删除文件后填补空位</translation>
    </message>
    <message>
        <source>纵向间距</source>
        <translation>纵向间距</translation>
    </message>
    <message>
        <source>横向间距</source>
        <translation>横向间距</translation>
    </message>
    <message>
        <source>横向间距过小时，较长的 Finder 文件名可能与相邻列重叠。</source>
        <translation>横向间距过小时，较长的 Finder 文件名可能与相邻列重叠。</translation>
    </message>
    <message>
        <source>把已挂载的磁盘一起排列</source>
        <translation>把已挂载的磁盘一起排列</translation>
    </message>
    <message>
        <source>打开 DMG 后出现的磁盘图标不在“桌面”文件夹里，Finder 会把它放在右上角，正好压住队列。开启后它会排到队列末尾，不再重叠；关闭则完全不碰磁盘图标。</source>
        <translation>打开 DMG 后出现的磁盘图标不在“桌面”文件夹里，Finder 会把它放在右上角，正好压住队列。开启后它会排到队列末尾，不再重叠；关闭则完全不碰磁盘图标。</translation>
    </message>
    <message>
        <source>自动整理</source>
        <translation>自动整理</translation>
    </message>
    <message>
        <source>授权访问桌面文件夹</source>
        <translation>授权访问桌面文件夹</translation>
    </message>
    <message>
        <source>桌面内容变化后自动整理</source>
        <translation>桌面内容变化后自动整理</translation>
    </message>
    <message>
        <source>我已设置 Finder：排序方式 → 无，且未启用“使用堆栈”</source>
        <translation>我已设置 Finder：排序方式 → 无，且未启用“使用堆栈”</translation>
    </message>
    <message>
        <source>操作方法：在桌面空白处点右键 →“排序方式”→“无”；同一菜单中的“使用堆栈”不要勾选。此确认避免 Finder 自己重排图标，只影响主显示器。</source>
        <translation>操作方法：在桌面空白处点右键 →“排序方式”→“无”；同一菜单中的“使用堆栈”不要勾选。此确认避免 Finder 自己重排图标，只影响主显示器。</translation>
    </message>
    <message>
        <source>GNOME：在桌面空白处点右键 →“Arrange By...”，不要勾选“Keep Arranged...”和“Keep Stacked by type...”。</source>
        <translation>GNOME：在桌面空白处点右键 →“Arrange By...”，不要勾选“Keep Arranged...”和“Keep Stacked by type...”。</translation>
    </message>
    <message>
        <source>KDE Plasma：在桌面空白处点右键 →“Icons”→“Sort By”→“Unsorted”（Sort: none）。</source>
        <translation>KDE Plasma：在桌面空白处点右键 →“Icons”→“Sort By”→“Unsorted”（Sort: none）。</translation>
    </message>
    <message>
        <source>LXDE：无需设置，pcmanfm 的桌面不会自己重排图标。</source>
        <translation>LXDE：无需设置，pcmanfm 的桌面不会自己重排图标。</translation>
    </message>
    <message>
        <source>Xfce：无需设置，xfdesktop 不会自己重排图标。</source>
        <translation>Xfce：无需设置，xfdesktop 不会自己重排图标。</translation>
    </message>
    <message>
        <source>通用</source>
        <translation>通用</translation>
    </message>
    <message>
        <source>开机自动启动</source>
        <translation>开机自动启动</translation>
    </message>
    <message>
        <source>队列选项</source>
        <translation>队列选项</translation>
    </message>
    <message>
        <source>起点和方向</source>
        <translation>起点和方向</translation>
    </message>
    <message>
        <source>从右上角开始，先向下，再向左</source>
        <translation>从右上角开始，先向下，再向左</translation>
    </message>
    <message>
        <source>从右上角开始，先向左，再向下</source>
        <translation>从右上角开始，先向左，再向下</translation>
    </message>
    <message>
        <source>从左上角开始，先向下，再向右</source>
        <translation>从左上角开始，先向下，再向右</translation>
    </message>
    <message>
        <source>从左上角开始，先向右，再向下</source>
        <translation>从左上角开始，先向右，再向下</translation>
    </message>
    <message>
        <source>从右下角开始，先向上，再向左</source>
        <translation>从右下角开始，先向上，再向左</translation>
    </message>
    <message>
        <source>从右下角开始，先向左，再向上</source>
        <translation>从右下角开始，先向左，再向上</translation>
    </message>
    <message>
        <source>从左下角开始，先向上，再向右</source>
        <translation>从左下角开始，先向上，再向右</translation>
    </message>
    <message>
        <source>从左下角开始，先向右，再向上</source>
        <translation>从左下角开始，先向右，再向上</translation>
    </message>
</context>
<context>
    <name>TessaryApp</name>
    <message>
        <source>Tessary</source>
        <translation>Tessary</translation>
    </message>
</context>
</TS>

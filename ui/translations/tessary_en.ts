<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>MenuBarContent</name>
    <message>
        <source>立即整理</source>
        <translation>Arrange Now</translation>
    </message>
    <message>
        <source>恢复上次位置</source>
        <translation>Restore Last Positions</translation>
    </message>
    <message>
        <source>设置…</source>
        <translation>Settings…</translation>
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
        <translation>Tessary Settings</translation>
    </message>
    <message>
        <source>排列</source>
        <translation>Arrangement</translation>
    </message>
    <message>
        <source>顺序</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>删除文件后填补空位</source>
        <translation>Fill the gaps left by deleted files</translation>
    </message>
    <message>
        <source>纵向间距</source>
        <translation>Vertical spacing</translation>
    </message>
    <message>
        <source>横向间距</source>
        <translation>Horizontal spacing</translation>
    </message>
    <message>
        <source>横向间距过小时，较长的 Finder 文件名可能与相邻列重叠。</source>
        <translation>With a small horizontal spacing, long file names may overlap the next column.</translation>
    </message>
    <message>
        <source>把已挂载的磁盘一起排列</source>
        <translation>Arrange mounted disks too</translation>
    </message>
    <message>
        <source>打开 DMG 后出现的磁盘图标不在“桌面”文件夹里，Finder 会把它放在右上角，正好压住队列。开启后它会排到队列末尾，不再重叠；关闭则完全不碰磁盘图标。</source>
        <translation>The icon of a mounted disk (a USB stick, a disk image) is not in the Desktop folder, and the desktop may put it at the top right, right on the queue. On, it joins the end of the queue and no longer overlaps; off, disk icons are never touched.</translation>
    </message>
    <message>
        <source>自动整理</source>
        <translation>Automatic Arrangement</translation>
    </message>
    <message>
        <source>授权访问桌面文件夹</source>
        <translation>Grant Access to the Desktop Folder</translation>
    </message>
    <message>
        <source>桌面内容变化后自动整理</source>
        <translation>Arrange when the Desktop folder changes</translation>
    </message>
    <message>
        <source>我已设置 Finder：排序方式 → 无，且未启用“使用堆栈”</source>
        <translation>The desktop does not sort or stack its icons itself</translation>
    </message>
    <message>
        <source>操作方法：在桌面空白处点右键 →“排序方式”→“无”；同一菜单中的“使用堆栈”不要勾选。此确认避免 Finder 自己重排图标，只影响主显示器。</source>
        <translation>This confirmation keeps Tessary from working against a desktop that rearranges the icons by itself; it concerns the primary display only.</translation>
    </message>
    <message>
        <source>通用</source>
        <translation>General</translation>
    </message>
    <message>
        <source>开机自动启动</source>
        <translation>Start at login</translation>
    </message>
    <message>
        <source>队列选项</source>
        <translation>Queue</translation>
    </message>
    <message>
        <source>显示器</source>
        <translation>Displays</translation>
    </message>
    <message>
        <source>排列的显示器</source>
        <translation>Displays with a queue</translation>
    </message>
    <message>
        <source>仅主显示器</source>
        <translation>The primary display only</translation>
    </message>
    <message>
        <source>每个显示器各排一队</source>
        <translation>Each display its own queue</translation>
    </message>
    <message>
        <source>每个显示器各排一队时，图标排在它所在的显示器上；不在任何显示器上的图标排入主显示器的队列。</source>
        <translation>With a queue on each display, icons are arranged on the display they stand on; icons on no display join the primary display&apos;s queue.</translation>
    </message>
    <message>
        <source>起点和方向</source>
        <translation>Start and direction</translation>
    </message>
    <message>
        <source>从右上角开始，先向下，再向左</source>
        <translation>From the top right, down, then left</translation>
    </message>
    <message>
        <source>从右上角开始，先向左，再向下</source>
        <translation>From the top right, left, then down</translation>
    </message>
    <message>
        <source>从左上角开始，先向下，再向右</source>
        <translation>From the top left, down, then right</translation>
    </message>
    <message>
        <source>从左上角开始，先向右，再向下</source>
        <translation>From the top left, right, then down</translation>
    </message>
    <message>
        <source>从右下角开始，先向上，再向左</source>
        <translation>From the bottom right, up, then left</translation>
    </message>
    <message>
        <source>从右下角开始，先向左，再向上</source>
        <translation>From the bottom right, left, then up</translation>
    </message>
    <message>
        <source>从左下角开始，先向上，再向右</source>
        <translation>From the bottom left, up, then right</translation>
    </message>
    <message>
        <source>从左下角开始，先向右，再向上</source>
        <translation>From the bottom left, right, then up</translation>
    </message>
    <message>
        <source>排序依据</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>按加入日期</source>
        <translation>By date added</translation>
    </message>
    <message>
        <source>按名称</source>
        <translation>By name</translation>
    </message>
    <message>
        <source>按类型</source>
        <translation>By kind</translation>
    </message>
    <message>
        <source>按修改日期</source>
        <translation>By date modified</translation>
    </message>
    <message>
        <source>按大小</source>
        <translation>By size</translation>
    </message>
    <message>
        <source>已挂载的磁盘在任何顺序下都排在最后；其余相同的按名称排列。</source>
        <translation>Mounted disks come last in every order; otherwise equal icons go by name.</translation>
    </message>
    <message>
        <source>固定位置的图标</source>
        <translation>Pinned icons</translation>
    </message>
    <message>
        <source>固定</source>
        <translation>Pin</translation>
    </message>
    <message>
        <source>取消固定所选</source>
        <translation>Unpin selected</translation>
    </message>
    <message>
        <source>“桌面”文件夹中没有这个名称的项目。</source>
        <translation>The Desktop folder holds no item of this name.</translation>
    </message>
    <message>
        <source>填写“桌面”文件夹中的名称（或用命令 tessary pin 路径）：整理时它留在原处，队列跳过它所在的空位。</source>
        <translation>Enter a name in the Desktop folder (or use the command tessary pin PATH): arrangements leave its icon where it stands, and the queue skips its slot.</translation>
    </message>
    <message>
        <source>不整理的名称（例如 *.tmp）</source>
        <translation>Names left alone (such as *.tmp)</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>移除所选</source>
        <translation>Remove selected</translation>
    </message>
    <message>
        <source>名称符合的图标整理时留在原处，不计入队列，队列也跳过它们所在的空位。</source>
        <translation>Icons whose names match stay where they stand, are not counted in the queue, and the queue skips their slots too.</translation>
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

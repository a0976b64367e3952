<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>KAccountService</name>
    <message>
        <source>The sign-in service gave no usable answer.</source>
        <translation>登录服务没有给出可用的答复。</translation>
    </message>
    <message>
        <source>No sign-in service is configured (sheetapp.ini, domains/account).</source>
        <translation>未配置登录服务（sheetapp.ini，domains/account）。</translation>
    </message>
    <message>
        <source>Enter your user id and password.</source>
        <translation>请输入用户 ID 和密码。</translation>
    </message>
</context>
<context>
    <name>KFrameTitleBar</name>
    <message>
        <source>Minimize</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>KLiteConfirmDlg</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>KLoginDialog</name>
    <message>
        <source>Sign in</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>User id</source>
        <translation>用户 ID</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Keep me signed in on this computer</source>
        <translation>在此电脑上保持登录</translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation>退出登录</translation>
    </message>
    <message>
        <source>Signed in as %1 (%2).</source>
        <translation>已登录：%1（%2）。</translation>
    </message>
    <message>
        <source>Sign in to use your account in templates and apps.</source>
        <translation>登录后即可在模板和应用中使用您的账号。</translation>
    </message>
</context>
<context>
    <name>KXlsxReader</name>
    <message>
        <source>no such file</source>
        <translation>文件不存在</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>没有权限</translation>
    </message>
    <message>
        <source>cannot be opened (%1)</source>
        <translation>无法打开（%1）</translation>
    </message>
    <message>
        <source>a folder, not a file</source>
        <translation>是文件夹，不是文件</translation>
    </message>
    <message>
        <source>not a regular file (a pipe, socket or device)</source>
        <translation>不是普通文件（是管道、套接字或设备）</translation>
    </message>
    <message>
        <source>cannot be read (%1)</source>
        <translation>无法读取（%1）</translation>
    </message>
    <message>
        <source>not an .xlsx workbook (an empty file, not a zip archive)</source>
        <translation>不是 .xlsx 工作簿（空文件，不是 zip 压缩包）</translation>
    </message>
    <message>
        <source>the zip archive is damaged</source>
        <translation>zip 压缩包已损坏</translation>
    </message>
    <message>
        <source>xl/workbook.xml is larger than 128 MB</source>
        <translation>xl/workbook.xml 超过 128 MB</translation>
    </message>
    <message>
        <source>xl/sharedStrings.xml cannot be read</source>
        <translation>无法读取 xl/sharedStrings.xml</translation>
    </message>
    <message>
        <source>%1 cell(s) beyond row 1048576 or column XFD left out</source>
        <translation>已略去 %1 个超出第 1048576 行或 XFD 列的单元格</translation>
    </message>
    <message>
        <source>not an .xlsx workbook (not a zip archive)</source>
        <translation>不是 .xlsx 工作簿（不是 zip 压缩包）</translation>
    </message>
    <message>
        <source>not an .xlsx workbook (no xl/workbook.xml)</source>
        <translation>不是 .xlsx 工作簿（缺少 xl/workbook.xml）</translation>
    </message>
    <message>
        <source>the archive is damaged (xl/workbook.xml)</source>
        <translation>压缩包已损坏（xl/workbook.xml）</translation>
    </message>
    <message>
        <source>xl/sharedStrings.xml is malformed (%1)</source>
        <translation>xl/sharedStrings.xml 格式错误（%1）</translation>
    </message>
    <message>
        <source>%1 is malformed (%2)</source>
        <translation>%1 格式错误（%2）</translation>
    </message>
    <message>
        <source>the first worksheet (%1) cannot be read</source>
        <translation>无法读取第一个工作表（%1）</translation>
    </message>
</context>
<context>
    <name>KRbTabWidget</name>
    <message>
        <source>Ribbon</source>
        <translation>功能区</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
</context>
<context>
    <name>KxApplication</name>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>无法打开 %1：%2</translation>
    </message>
</context>
<context>
    <name>KxMainWindow</name>
    <message>
        <source>Task Pane</source>
        <translation>任务窗格</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>经典</translation>
    </message>
    <message>
        <source>Blossom</source>
        <translation>花语</translation>
    </message>
    <message>
        <source>Midnight dark</source>
        <translation>午夜深色</translation>
    </message>
    <message>
        <source>Graphite dark</source>
        <translation>石墨深色</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Workbook</source>
        <translation>工作簿</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Open Workbook</source>
        <translation>打开工作簿</translation>
    </message>
    <message>
        <source>Workbooks (*.xlsx)</source>
        <translation>工作簿 (*.xlsx)</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Move to Another Window</source>
        <translation>移到另一个窗口</translation>
    </message>
    <message>
        <source>View</source>
        <translation>视图</translation>
    </message>
    <message>
        <source>Skin</source>
        <translation>皮肤</translation>
    </message>
</context>
<context>
    <name>sheetapp</name>
    <message>
        <source>Apps</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>Add-in apps…</source>
        <translation>加载项应用…</translation>
    </message>
    <message>
        <source>Add-in apps</source>
        <translation>加载项应用</translation>
    </message>
    <message>
        <source>App id:</source>
        <translation>应用 ID：</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>KAppPkgChooseDlg</name>
    <message>
        <source>Choose App Package</source>
        <translation>选择应用包</translation>
    </message>
    <message>
        <source>network error, msg=[%1]</source>
        <translation>网络错误，msg=[%1]</translation>
    </message>
    <message>
        <source>the request could not be sent</source>
        <translation>请求无法发送</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>the version of client is lower than this app required, please upgrade client</source>
        <translation>客户端版本低于该应用的要求，请升级客户端</translation>
    </message>
    <message>
        <source>there is no runnable parameter for app, please check app info(url)</source>
        <translation>该应用没有可运行的参数，请检查应用信息(url)</translation>
    </message>
</context>
<context>
    <name>KAppPkgChooseDlgClient</name>
    <message>
        <source>Loading...</source>
        <translation>正在加载...</translation>
    </message>
    <message>
        <source>Test Address</source>
        <translation>测试地址</translation>
    </message>
    <message>
        <source>Audit Address</source>
        <translation>审核地址</translation>
    </message>
    <message>
        <source>Ready For Audit</source>
        <translation>待审核</translation>
    </message>
    <message>
        <source>Online Address</source>
        <translation>线上地址</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>其他</translation>
    </message>
    <message>
        <source>this app has no validate package</source>
        <translation>该应用没有有效的包</translation>
    </message>
</context>
<context>
    <name>KAppPackageListModel</name>
    <message>
        <source>Package Version: </source>
        <translation>包版本：</translation>
    </message>
    <message>
        <source>Jssdk Version: </source>
        <translation>Jssdk 版本：</translation>
    </message>
    <message>
        <source>package url: </source>
        <translation>包地址：</translation>
    </message>
</context>
<context>
    <name>KAppLauncher</name>
    <message>
        <source>the request could not be sent</source>
        <translation>请求无法发送</translation>
    </message>
    <message>
        <source>there is no runnable parameter for app, please check app info(url)</source>
        <translation>该应用没有可运行的参数，请检查应用信息(url)</translation>
    </message>
    <message>
        <source>there is no workbook to open the app in, please open a workbook first</source>
        <translation>没有可打开该应用的工作簿，请先打开一个工作簿</translation>
    </message>
    <message>
        <source>the app package could not be downloaded, msg=[%1]</source>
        <translation>无法下载应用包，msg=[%1]</translation>
    </message>
    <message>
        <source>the app package does not match its checksum and was not opened</source>
        <translation>应用包与其校验值不符，未打开</translation>
    </message>
    <message>
        <source>the app package holds a file outside its folder and was not opened</source>
        <translation>应用包中有文件位于其文件夹之外，未打开</translation>
    </message>
    <message>
        <source>the app package is damaged and was not opened</source>
        <translation>应用包已损坏，未打开</translation>
    </message>
    <message>
        <source>the app package was not opened: %1</source>
        <translation>应用包未打开：%1</translation>
    </message>
    <message>
        <source>the app package could not be written to the disk (%1)</source>
        <translation>无法将应用包写入磁盘（%1）</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>KAppLaunchProgress</name>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Add-in app</source>
        <translation>加载项应用</translation>
    </message>
    <message>
        <source>Downloading the app package...</source>
        <translation>正在下载应用包...</translation>
    </message>
    <message>
        <source>Stopping...</source>
        <translation>正在停止...</translation>
    </message>
    <message>
        <source>Unpacking the app package... %1 of %2 files</source>
        <translation>正在解压应用包... 第 %1 个，共 %2 个文件</translation>
    </message>
</context>
<context>
    <name>KPackageUnpacker</name>
    <message>
        <source>it holds more than %1 files</source>
        <translation>其中的文件超过 %1 个</translation>
    </message>
    <message>
        <source>it unpacks to more than %1 MB</source>
        <translation>解压后超过 %1 MB</translation>
    </message>
    <message>
        <source>%1 is compressed more than %2 times, as no real file is</source>
        <translation>%1 的压缩比超过 %2 倍，真实文件不会如此</translation>
    </message>
    <message>
        <source>it needs %1 MB and the disk has %2 MB free</source>
        <translation>需要 %1 MB，而磁盘仅剩 %2 MB</translation>
    </message>
    <message>
        <source>%1 holds more than the archive declares</source>
        <translation>%1 的内容多于压缩包所声明的大小</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>tmplhost::KFeedBackCommand</name>
    <message>
        <source>Zuzev Aredurad</source>
        <translation>祖泽夫模板</translation>
    </message>
</context>
<context>
    <name>tmplhost::KShareTemplateWidget</name>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Share link</source>
        <translation>分享链接</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>分享</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>加载中...</translation>
    </message>
    <message>
        <source>The link below is the template preview download page, you can go to download and use</source>
        <translation>以下链接为模板预览下载页，可前往下载使用</translation>
    </message>
    <message>
        <source>Copy Link</source>
        <translation>复制链接</translation>
    </message>
    <message>
        <source>Link copied successfully</source>
        <translation>链接复制成功</translation>
    </message>
    <message>
        <source>Network connection failed, please try again later</source>
        <translation>网络连接失败，请稍后重试</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>重新加载</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
</TS>

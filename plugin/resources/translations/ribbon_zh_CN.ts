<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>tmplhost::KZuzevAreduradTabCommand</name>
    <message>
        <source>Zuzev Aredurad</source>
        <translation>祖泽夫模板</translation>
    </message>
</context>
<context>
    <name>tmplhost::KAuthorizeCommand</name>
    <message>
        <source>Authorize Management</source>
        <translation>授权管理</translation>
    </message>
    <message>
        <source>Used to manage related authority authorization, which can be closed at any time.</source>
        <translation>用于管理相关权限的授权，可随时关闭。</translation>
    </message>
</context>
<context>
    <name>tmplhost::KShareCommand</name>
    <message>
        <source>Share Template</source>
        <translation>分享模板</translation>
    </message>
    <message>
        <source>The template download link can be sent to others.</source>
        <translation>可将模板下载链接发送给他人。</translation>
    </message>
</context>
<context>
    <name>tmplhost::KFeedBackCommand</name>
    <message>
        <source>Feedback</source>
        <translation>反馈</translation>
    </message>
    <message>
        <source>Feedback on problems encountered.</source>
        <translation>反馈使用中遇到的问题。</translation>
    </message>
</context>
</TS>

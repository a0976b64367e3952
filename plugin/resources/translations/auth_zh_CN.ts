<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>QObject</name>
    <message>
        <source>userinfo</source>
        <translation>用户信息</translation>
    </message>
    <message>
        <source>want to get your nickname,avatar,sex info</source>
        <translation>希望获取你的昵称、头像、性别信息</translation>
    </message>
    <message>
        <source>QEL basic user information</source>
        <translation>QEL 用户基本信息</translation>
    </message>
    <message>
        <source>cloudDrive</source>
        <translation>云盘</translation>
    </message>
    <message>
        <source>want to access your cloudDrive</source>
        <translation>希望访问你的云盘</translation>
    </message>
    <message>
        <source>To store documents and user data</source>
        <translation>用于存储文档和用户数据</translation>
    </message>
    <message>
        <source>LocalFileAccess</source>
        <translation>本地文件访问</translation>
    </message>
    <message>
        <source>To access your local files</source>
        <translation>用于访问你的本地文件</translation>
    </message>
    <message>
        <source>File Access</source>
        <translation>文件访问</translation>
    </message>
</context>
<context>
    <name>tmplhost::KAuthApiImpl</name>
    <message>
        <source>Dadu Verudevoz</source>
        <translation>达杜数据</translation>
    </message>
</context>
</TS>

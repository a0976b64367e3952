<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>KAuthConfirmClientWidget</name>
    <message>
        <source>Avatar</source>
        <translation>头像</translation>
    </message>
    <message>
        <source>Agree</source>
        <translation>同意</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>拒绝</translation>
    </message>
</context>
<context>
    <name>KAuthManagerDlg</name>
    <message>
        <source>privileges manager</source>
        <translation>权限管理</translation>
    </message>
</context>
<context>
    <name>KAuthManagerClientWidget</name>
    <message>
        <source>&quot;%1&quot; does not use any privilege</source>
        <translation>“%1”未使用任何权限</translation>
    </message>
    <message>
        <source>Allow &quot;%1&quot; to use your following privileges</source>
        <translation>允许“%1”使用你的以下权限</translation>
    </message>
    <message>
        <source>Closing Authorization</source>
        <translation>关闭授权</translation>
    </message>
    <message>
        <source>Closing authorization will affect the normal use of some functions. Are you sure to cancel?</source>
        <translation>关闭授权将影响部分功能的正常使用，确定要取消吗？</translation>
    </message>
</context>
</TS>

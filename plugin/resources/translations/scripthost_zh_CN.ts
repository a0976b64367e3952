<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>tmplhost::KxJsTemplateTaskPaneCommand</name>
    <message>
        <source>Zuzev Aredurad</source>
        <translation>祖泽夫模板</translation>
    </message>
    <message>
        <source>Zuzev Aredurad Short Hint</source>
        <translation>祖泽夫模板任务窗格</translation>
    </message>
</context>
</TS>

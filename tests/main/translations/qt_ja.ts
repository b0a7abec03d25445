<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>QtFixture</name>
    <message>
        <source>language</source>
        <translation>qt ja</translation>
    </message>
</context>
</TS>

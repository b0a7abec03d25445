<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>MultiLanguageFixture</name>
    <message>
        <source>language</source>
        <translation>日本語</translation>
    </message>
</context>
</TS>

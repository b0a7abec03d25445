<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt">
<context>
    <name>QtFixture</name>
    <message>
        <source>language</source>
        <translation>qt pt</translation>
    </message>
</context>
</TS>

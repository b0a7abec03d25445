<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>QtFixture</name>
    <message>
        <source>language</source>
        <translation>qt de</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<context>
    <name>MenuBar</name>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Tools (ar)</translation>
    </message>
</context>
</TS>

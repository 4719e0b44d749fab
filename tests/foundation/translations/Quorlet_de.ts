<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Quorlet::Internal::QuorletPlugin</name>
    <message>
        <source>Examples</source>
        <translation>Beispiele (Test)</translation>
    </message>
</context>
</TS>

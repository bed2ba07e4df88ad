<?php
// The file's size and its modification time in GMT.
require __DIR__ . '/common.php';
$path = current_folder() . '/' . name_arg('file');
if (!is_file($path)) {
    fail('File not found');
}
reply(['1', (string)filesize($path), gmdate('Y-m-d H:i:s', filemtime($path))]);

<?php
// "1" when the file exists (a folder is no file), else "0".
require __DIR__ . '/common.php';
$folder = current_folder();
$name = $_GET['file'] ?? null;
reply([valid_name($name) && !is_link($folder . '/' . $name) && is_file($folder . '/' . $name)
    ? '1' : '0']);
